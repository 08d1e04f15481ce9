#include "plovet/core/git.hpp"

#include "plovet/base/errors.hpp"
#include "plovet/base/process.hpp"
#include "plovet/core/layout.hpp"

namespace plovet::core::git {

namespace process = plovet::base::process;

std::optional<std::string> get_current_branch(
    const std::optional<std::filesystem::path>& repo_dir) {
  process::Result result;
  try {
    // `symbolic-ref` also answers on an unborn branch, where `rev-parse --abbrev-ref` fails.
    result = process::run({"git", "symbolic-ref", "--quiet", "--short", "HEAD"}, {.cwd = repo_dir});
  } catch (const base::FileNotFoundError&) {
    return std::nullopt;  // no git installed, or no such folder: no branch can be told
  }
  if (!result.ok()) return std::nullopt;
  std::string branch = result.out;
  while (!branch.empty() && (branch.back() == '\n' || branch.back() == '\r')) branch.pop_back();
  if (branch.empty()) return std::nullopt;
  return branch;
}

std::optional<std::string> get_folder_name_from_branch() {
  const auto branch = get_current_branch();
  constexpr std::string_view prefix = layout::ANALYSIS_BRANCH_PREFIX;
  if (!branch || branch->size() <= prefix.size() || !branch->starts_with(prefix))
    return std::nullopt;
  return branch->substr(prefix.size());
}

bool is_on_analysis_branch() { return get_folder_name_from_branch().has_value(); }

}  // namespace plovet::core::git
