// Swift packages: their targets, the imports of them and their folders as components.

#include "talmeq_ostrel/lang/swift/packages.hpp"

#include <unordered_map>

#include "talmeq_ostrel/lang/common/nearness.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::swift {

namespace {

std::vector<std::string> unit_folders(const std::vector<std::string>& paths, const ReadText& read) {
  std::vector<std::string> folders;
  for (const Target& target : targets_of(paths, read)) folders.push_back(target.folder);
  return folders;
}

bool declares(std::string_view path) { return is_package_manifest(path); }

}  // namespace

std::vector<Target> targets_of(const std::vector<std::string>& paths, const ReadText& read) {
  std::vector<Target> out;
  for (const std::string& path : paths) {
    if (!is_package_manifest(path)) continue;
    auto text = read(path);
    if (!text) continue;
    for (Target& target : read_targets(*text, paths::dir_of(path)))
      out.push_back(std::move(target));
  }
  return out;
}

TargetResolution::TargetResolution(const Tree& tree) {
  ReadText read = [&](const std::string& path) { return filetext::read_indexed(tree.root, path); };
  std::unordered_map<std::string, size_t> by_folder;
  for (Target& target : targets_of(tree.paths, read)) {
    by_folder.emplace(target.folder, modules_.size());
    modules_.push_back({std::move(target.name), std::move(target.folder), ""});
  }
  // Each Swift file is its innermost target's; the first by path stands for the target.
  for (const std::string& path : tree.paths) {
    if (!path.ends_with(".swift")) continue;
    for (std::string dir = paths::dir_of(path); !dir.empty(); dir = paths::dir_of(dir)) {
      auto it = by_folder.find(dir);
      if (it == by_folder.end()) continue;
      if (modules_[it->second].first_file.empty()) modules_[it->second].first_file = path;
      break;
    }
  }
}

std::optional<std::string> TargetResolution::resolve(std::string_view from,
                                                     std::string_view module) const {
  std::string_view name = module.substr(0, module.find('.'));
  const Module* best = nullptr;
  for (const Module& m : modules_)
    if (m.name == name && !m.first_file.empty() &&
        (!best || shared_folders(m.folder, from) > shared_folders(best->folder, from)))
      best = &m;
  if (!best) return std::nullopt;
  return best->first_file;
}

const UnitRules UNIT_RULES{.folders = unit_folders, .declares = declares};

}  // namespace talmeq_ostrel::lang::swift
