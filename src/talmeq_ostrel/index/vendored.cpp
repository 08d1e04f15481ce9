// The origin of a file: the project's own code, a vendored library, or a tool's output, from its
// path, the tree's git attributes and whether its content is minified.

#include "talmeq_ostrel/index/vendored.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "plovet/base/strings.hpp"
#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/sys/git.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::vendored {

namespace {

// Folders that hold other projects' code wherever they stand.
constexpr std::array<std::string_view, 5> kVendorFolders{"vendor", "third_party", "third-party",
                                                         "node_modules", "bower_components"};
// Folders whose subfolders may each be a library copied in whole.
constexpr std::array<std::string_view, 2> kLibraryParents{"deps", "external"};
// Folders of build output.
constexpr std::array<std::string_view, 2> kOutputFolders{"dist", "build"};
// Build files a library folder may carry besides the manifests components know.
constexpr std::array<std::string_view, 10> kBuildFiles{
    "Makefile",    "makefile",   "GNUmakefile", "Makefile.in", "configure",
    "meson.build", "SConstruct", "BUILD",       "BUILD.bazel", "configure.ac"};
constexpr std::array<std::string_view, 4> kMinifiedSuffixes{".min.js", ".min.mjs", ".min.cjs",
                                                            ".min.css"};

template <size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether a file of that name marks its folder as a library of its own: a build file or a
// licence.
bool marks_library(std::string_view file_name) {
  std::string lower = plovet::base::ascii_lower(file_name);
  for (std::string_view licence : {"license", "licence", "copying", "copyright"})
    if (lower.starts_with(licence)) return true;
  return one_of(kBuildFiles, file_name) || languages::is_manifest(file_name);
}

// The library folders below a deps/ or external/ folder that `path` lies in (innermost last).
std::vector<std::string> library_folders(std::string_view path) {
  std::vector<std::string> found;
  std::vector<std::string_view> folders = paths::folders_of(path);
  std::string prefix;
  for (size_t i = 0; i + 1 < folders.size(); ++i) {
    prefix = paths::join(prefix, folders[i]);
    if (one_of(kLibraryParents, folders[i])) found.push_back(paths::join(prefix, folders[i + 1]));
  }
  return found;
}

// The origin that attribute values give: "set", "unset", "unspecified" or a value.
std::optional<std::string_view> origin_of_attributes(std::string_view vendored,
                                                     std::string_view generated) {
  auto on = [](std::string_view v) { return v == "set" || v == "true"; };
  auto off = [](std::string_view v) { return v == "unset" || v == "false"; };
  if (on(generated)) return GENERATED;
  if (on(vendored)) return VENDORED;
  if (off(generated) || off(vendored)) return OWN;
  return std::nullopt;
}

// Path -> origin, for the paths whose linguist attributes say something. `git check-attr -z`
// answers "path NUL attribute NUL value NUL" for each path and attribute.
std::unordered_map<std::string, std::string_view> read_attributes(
    const fs::path& root, const std::vector<std::string>& paths) {
  std::string input;
  for (const auto& path : paths) input.append(path).push_back('\0');
  std::optional<std::string> out =
      git::run(root, {"check-attr", "-z", "--stdin", "linguist-vendored", "linguist-generated"},
               false, input);
  std::unordered_map<std::string, std::pair<std::string, std::string>> values;
  std::vector<std::string_view> fields;
  std::string_view rest = out ? std::string_view(*out) : std::string_view();
  while (!rest.empty()) {
    size_t end = std::min(rest.find('\0'), rest.size());
    fields.push_back(rest.substr(0, end));
    rest.remove_prefix(std::min(rest.size(), end + 1));
  }
  for (size_t i = 0; i + 2 < fields.size(); i += 3) {
    auto& [vendored, generated] = values[std::string(fields[i])];
    (fields[i + 1] == "linguist-vendored" ? vendored : generated) = fields[i + 2];
  }
  std::unordered_map<std::string, std::string_view> origins;
  for (const auto& [path, v] : values)
    if (auto origin = origin_of_attributes(v.first, v.second)) origins.emplace(path, *origin);
  return origins;
}

}  // namespace

bool minified(std::int64_t size, std::int64_t newlines) {
  return size >= MINIFIED_MIN_SIZE && size / (newlines + 1) > MINIFIED_LINE_LENGTH;
}

Classifier::Classifier(const fs::path& root, const std::vector<std::string>& paths) {
  bool has_attributes = false;
  for (const auto& path : paths) {
    std::string_view name = paths::file_name(path);
    has_attributes = has_attributes || name == ".gitattributes";
    std::vector<std::string> libraries = library_folders(path);
    if (!libraries.empty() && paths::dir_of(path) == libraries.back() && marks_library(name))
      libraries_.insert(libraries.back());
  }
  if (has_attributes) attributed_ = read_attributes(root, paths);
}

std::string_view Classifier::origin(const std::string& path, bool minified_content) const {
  // 1.
  if (auto it = attributed_.find(path); it != attributed_.end()) return it->second;
  // 2.
  std::vector<std::string_view> folders = paths::folders_of(path);
  for (std::string_view folder : folders)
    if (one_of(kVendorFolders, folder)) return VENDORED;
  for (const auto& library : library_folders(path))
    if (libraries_.count(library)) return VENDORED;
  // 3.
  for (std::string_view folder : folders)
    if (one_of(kOutputFolders, folder)) return GENERATED;
  // 4.
  std::string name = plovet::base::ascii_lower(paths::file_name(path));
  for (std::string_view suffix : kMinifiedSuffixes)
    if (name.ends_with(suffix)) return MINIFIED;
  return minified_content ? MINIFIED : OWN;
}

}  // namespace talmeq_ostrel::vendored
