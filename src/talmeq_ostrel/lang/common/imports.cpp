// The lookups over the indexed paths that the import resolvers share.

#include "talmeq_ostrel/lang/common/imports.hpp"

#include <algorithm>

#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang {

Files::Files(const std::vector<std::string>& paths) {
  // Each path goes into three lookups: the set behind has, the lists by file name and the lists by
  // folder.
  for (const auto& p : paths) {
    paths_.insert(p);
    by_name_[std::string(paths::file_name(p))].push_back(p);
    by_dir_[paths::dir_of(p)].push_back(p);
  }
  // Sorting each list makes the first match of by_suffix and first_in_dir the smallest path,
  // whatever order the paths came in.
  for (auto& [name, list] : by_name_) std::sort(list.begin(), list.end());
  for (auto& [dir, list] : by_dir_) std::sort(list.begin(), list.end());
}

std::optional<std::string> Files::first_of(const std::vector<std::string>& candidates) const {
  for (const auto& c : candidates) {
    // A candidate that does not normalise is skipped. For example, "a/../b" is looked up as "b".
    auto normal = paths::normalize_relative(c);
    if (normal && has(*normal)) return normal;
  }
  return std::nullopt;
}

std::optional<std::string> Files::by_suffix(const std::string& suffix) const {
  // Keying by file name narrows the search to paths with the same last part. The "/" check then
  // keeps matches on folder boundaries: "util/x.py" matches "src/util/x.py" but not
  // "src/myutil/x.py".
  auto it = by_name_.find(std::string(paths::file_name(suffix)));
  if (it == by_name_.end()) return std::nullopt;
  for (const auto& p : it->second)
    if (p == suffix || p.ends_with("/" + suffix)) return p;
  return std::nullopt;
}

std::vector<std::string> Files::all_by_suffix(const std::string& suffix) const {
  std::vector<std::string> out;
  auto it = by_name_.find(std::string(paths::file_name(suffix)));
  if (it == by_name_.end()) return out;
  for (const auto& p : it->second)
    if (p == suffix || p.ends_with("/" + suffix)) out.push_back(p);
  return out;
}

std::optional<std::string> Files::first_in_dir(const std::string& dir, std::string_view ext) const {
  // The folder is an exact map key, so `dir` must be written the way paths::dir_of writes it.
  auto it = by_dir_.find(dir);
  if (it == by_dir_.end()) return std::nullopt;
  for (const auto& p : it->second)
    if (p.ends_with(ext) && !p.ends_with("_test" + std::string(ext))) return p;
  return std::nullopt;
}

}  // namespace talmeq_ostrel::lang
