// Swift packages: their targets, the imports of them and their folders as components.

#include "talmeq_ostrel/lang/swift/packages.hpp"

#include <unordered_map>

#include "plovet/base/strings.hpp"

#include "talmeq_ostrel/lang/common/nearness.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::swift {

namespace {

// Component folders are exactly the targets' folders, one entry per target across all manifests,
// in manifest path order and then each manifest's target order; two targets sharing a folder give
// that folder twice.
std::vector<std::string> unit_folders(const std::vector<std::string>& paths, const ReadText& read) {
  std::vector<std::string> folders;
  for (const Target& target : targets_of(paths, read)) folders.push_back(target.folder);
  return folders;
}

// A file declares units only when it is a package manifest; this is the `declares` rule of
// UNIT_RULES.
bool declares(std::string_view path) { return is_package_manifest(path); }

using ManifestsByFolder = std::unordered_map<std::string, const Manifest*>;

// Exact, case-sensitive match, so the first target of that name wins; the pointer points into
// `manifest.targets` and is valid only while that manifest lives unchanged.
const Target* target_named(const Manifest& manifest, std::string_view name) {
  for (const Target& target : manifest.targets)
    if (target.name == name) return &target;
  return nullptr;
}

// The folders of the targets of the product `name` of `manifest`; nullopt when it declares no
// such product.
std::optional<std::vector<std::string>> product_folders(const Manifest& manifest,
                                                        std::string_view name) {
  // Only the first product of that name counts; a target it lists that the manifest does not
  // declare is skipped, so an empty vector means the product exists but none of its targets were
  // found.
  for (const Product& product : manifest.products) {
    if (product.name != name) continue;
    std::vector<std::string> folders;
    for (const std::string& target : product.targets)
      if (const Target* t = target_named(manifest, target)) folders.push_back(t->folder);
    return folders;
  }
  return std::nullopt;
}

// The folders the dependency `d` of a target of `manifest` stands for (see
// declared_dependencies).
std::vector<std::string> dependency_folders(const Manifest& manifest, const Dependency& d,
                                            const ManifestsByFolder& by_folder) {
  // A bare name or `.target(name:)`: a target of the same package wins first, e.g. "Models" among
  // ModelsUI's dependencies gives Packages/Models/Sources/Models.
  if (d.package.empty()) {
    if (const Target* own = target_named(manifest, d.name)) return {own->folder};
    // `.target(name:)` looks only in its own package, so a miss there is no edge.
    if (d.target) return {};
    // Otherwise a name alone may be a product of a local package whose manifest was read; the
    // first such package, in declaration order, wins.
    for (const LocalPackage& p : manifest.packages)
      if (auto m = by_folder.find(p.folder); m != by_folder.end())
        if (auto folders = product_folders(*m->second, d.name)) return *folders;
    return {};
  }
  // Package names compare case-insensitively, against the local package's name or the last part of
  // its folder; e.g. `package: "Env"` matches the `.package(path: "../Env")` of Packages/Models.
  std::string wanted = plovet::base::ascii_lower(d.package);
  for (const LocalPackage& p : manifest.packages) {
    if (plovet::base::ascii_lower(p.name) != wanted &&
        plovet::base::ascii_lower(paths::file_name(p.folder)) != wanted)
      continue;
    auto m = by_folder.find(p.folder);
    // The local package's manifest is not among those read, so the edge goes to its folder as a
    // whole.
    if (m == by_folder.end()) return {p.folder};
    // A product of that name first, then a target of that name, then the package's folder.
    if (auto folders = product_folders(*m->second, d.name)) return *folders;
    if (const Target* t = target_named(*m->second, d.name)) return {t->folder};
    return {p.folder};
  }
  // No local package matches, as with a URL package like "kit" in the test, so a dependency
  // outside the repository gives no edge.
  return {};
}

}  // namespace

// A manifest whose text `read` does not return is dropped; each package's folder is its manifest's
// directory, "" for one at the root.
std::vector<Manifest> manifests_of(const std::vector<std::string>& paths, const ReadText& read) {
  std::vector<Manifest> out;
  for (const std::string& path : paths) {
    if (!is_package_manifest(path)) continue;
    if (auto text = read(path)) out.push_back(read_manifest(*text, paths::dir_of(path)));
  }
  return out;
}

std::vector<Target> targets_of(const std::vector<std::string>& paths, const ReadText& read) {
  std::vector<Target> out;
  // The manifests are temporaries, so their targets are moved out.
  for (Manifest& manifest : manifests_of(paths, read))
    for (Target& target : manifest.targets) out.push_back(std::move(target));
  return out;
}

std::vector<FolderDependency> declared_dependencies(const std::vector<std::string>& paths,
                                                    const ReadText& read) {
  // `by_folder` holds pointers into this vector; it must not grow or be reordered while they are
  // used.
  std::vector<Manifest> manifests = manifests_of(paths, read);
  ManifestsByFolder by_folder;
  // `emplace` keeps the first manifest when two share a folder.
  for (const Manifest& m : manifests) by_folder.emplace(m.folder, &m);
  std::vector<FolderDependency> out;
  for (const Manifest& m : manifests) {
    // For each manifest, package-to-package edges come first, then target edges in target and
    // dependency order.
    for (const LocalPackage& p : m.packages) out.push_back({m.folder, p.folder});
    for (const Target& t : m.targets)
      for (const Dependency& d : t.dependencies)
        for (std::string& folder : dependency_folders(m, d, by_folder))
          out.push_back({t.folder, std::move(folder)});
  }
  return out;
}

TargetResolution::TargetResolution(const Tree& tree) {
  // Captures `tree` by reference; it is used only during construction.
  ReadText read = [&](const std::string& path) { return filetext::read_indexed(tree.root, path); };
  std::unordered_map<std::string, size_t> by_folder;
  for (Target& target : targets_of(tree.paths, read)) {
    // `emplace` keeps the first module for a folder, so a later target with the same folder gets
    // no files and is never resolved.
    by_folder.emplace(target.folder, modules_.size());
    modules_.push_back({std::move(target.name), std::move(target.folder), ""});
  }
  // Each Swift file is its innermost target's; the first by path stands for the target.
  for (const std::string& path : tree.paths) {
    if (!path.ends_with(".swift")) continue;
    // Walks upward from the file's directory; the first folder found is the innermost target. The
    // root "" itself is never looked up.
    for (std::string dir = paths::dir_of(path); !dir.empty(); dir = paths::dir_of(dir)) {
      auto it = by_folder.find(dir);
      if (it == by_folder.end()) continue;
      // Keeps the first file in `tree.paths` order; in the test Discountable.swift comes before
      // Item.swift and stands for Models.
      if (modules_[it->second].first_file.empty()) modules_[it->second].first_file = path;
      // Stop here so an outer target folder never claims a file an inner target holds.
      break;
    }
  }
}

std::optional<std::string> TargetResolution::resolve(std::string_view from,
                                                     std::string_view module) const {
  // Only the text before the first '.' names the module: "Models.Item" -> "Models"; without a dot,
  // `find` gives npos and the whole string is kept.
  std::string_view name = module.substr(0, module.find('.'));
  const Module* best = nullptr;
  // Among modules of that name that have a file, the one sharing the most folders with `from`
  // wins; the strict `>` keeps the earlier module on a tie.
  for (const Module& m : modules_)
    if (m.name == name && !m.first_file.empty() &&
        (!best || shared_folders(m.folder, from) > shared_folders(best->folder, from)))
      best = &m;
  // Modules outside the repository, such as SwiftUI, resolve to nothing and show as "-" in the
  // tests.
  if (!best) return std::nullopt;
  return best->first_file;
}

const UnitRules UNIT_RULES{
    .folders = unit_folders, .declares = declares, .dependencies = declared_dependencies};

}  // namespace talmeq_ostrel::lang::swift
