/*
 * Assigns each file path a component name. When manifests such as package.json, go.mod or any
 * .csproj sit in two or more folders, each path goes to the deepest manifest folder that contains
 * it. Otherwise the first of src, lib or app that holds any path becomes the source root, and a
 * component is the first folder under that root. A top-level packages folder yields
 * "packages/<name>" components instead. Paths that fit none of these go to ".".
 */
#include "talmeq_ostrel/components.hpp"

#include <algorithm>
#include <set>

#include "talmeq_ostrel/imports.hpp"
#include "talmeq_ostrel/languages.hpp"

namespace talmeq_ostrel::components {

namespace {

constexpr std::string_view kManifests[] = {"package.json", "pyproject.toml",   "setup.py",
                                           "go.mod",       "Cargo.toml",       "pom.xml",
                                           "build.gradle", "build.gradle.kts", "CMakeLists.txt"};

std::string first_segment(std::string_view path) {
  size_t slash = path.find('/');
  return slash == std::string_view::npos ? "" : std::string(path.substr(0, slash));
}

// True only when path lies strictly inside dir, so "srcx/a" is not under "src" and "src" is not
// under itself. An empty dir holds every path.
bool under(std::string_view path, std::string_view dir) {
  return dir.empty() ||
         (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

// The component of `path` when components are folders under a source root.
std::string by_layout(const std::string& path, const std::string& source_root) {
  // A non-empty source_root must prefix path plus "/", which assign checks with under first. For
  // "src/core/x.py" with root "src", rest is "core/x.py" and the component is "src/core". A file
  // directly in src gives "src".
  std::string rest = source_root.empty() ? path : path.substr(source_root.size() + 1);
  std::string top = first_segment(rest);
  if (top == "packages" && source_root.empty()) {
    std::string second = first_segment(rest.substr(top.size() + 1));
    if (!second.empty()) return "packages/" + second;
  }
  if (top.empty()) return source_root.empty() ? "." : source_root;
  return source_root.empty() ? top : source_root + "/" + top;
}

}  // namespace

bool is_manifest(std::string_view file_name) {
  if (file_name.ends_with(".csproj")) return true;
  return std::find(std::begin(kManifests), std::end(kManifests), file_name) != std::end(kManifests);
}

std::unordered_map<std::string, std::string> assign(const std::vector<std::string>& paths) {
  std::set<std::string> manifest_dirs;
  for (const auto& p : paths)
    if (is_manifest(languages::file_name(p))) manifest_dirs.insert(imports::dir_of(p));

  std::unordered_map<std::string, std::string> result;
  if (manifest_dirs.size() >= 2) {
    for (const auto& p : paths) {
      std::string best;
      bool found = false;
      for (const auto& dir : manifest_dirs)
        if (under(p, dir) && (!found || dir.size() > best.size())) {
          best = dir;
          found = true;
        }
      // A path under no manifest folder, or whose best folder is the empty one, is put in ".".
      result[p] = !found || best.empty() ? "." : best;
    }
    return result;
  }
  std::string source_root;
  // Only the first candidate that holds any path is used, so with both src and lib present, lib
  // files fall back to the rootless layout.
  for (const char* candidate : {"src", "lib", "app"}) {
    bool holds =
        std::any_of(paths.begin(), paths.end(), [&](const auto& p) { return under(p, candidate); });
    if (holds) {
      source_root = candidate;
      break;
    }
  }
  for (const auto& p : paths)
    result[p] = under(p, source_root) ? by_layout(p, source_root) : by_layout(p, "");
  return result;
}

}  // namespace talmeq_ostrel::components
