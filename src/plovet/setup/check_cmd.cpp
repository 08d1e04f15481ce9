/*
 * Finds feature branches by running git in the repository root and parsing its output.
 * local_branch_rows reads one tab-separated line per local branch and keeps only names that pass
 * is_feature_branch. feature_branches_with_folders sorts those rows newest commit first, then
 * drops the current branch and any branch whose specs folder is missing from both the working tree
 * and the branch's commit. find_feature_dir needs only the current branch name and a folder on
 * disk.
 */
#include "plovet/setup/check_cmd.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/process.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/git.hpp"
#include "plovet/core/layout.hpp"

namespace plovet::setup::check_cmd {

namespace fs = std::filesystem;
namespace fsx = plovet::base::fsx;
namespace layout = plovet::core::layout;
namespace process = plovet::base::process;

namespace {

// One local branch as git lists it.
struct BranchRow {
  FeatureBranch branch;
  std::int64_t commit_time = 0;  // seconds since the epoch
  long number = 0;               // the feature number
};

process::Result run_git(const fs::path& repo_root, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  try {
    return process::run(argv, {.cwd = repo_root});
  } catch (const plovet::base::FileNotFoundError&) {
    // A missing git or folder becomes a Result with exit code 127 instead of an exception; other
    // errors from process::run still propagate.
    return {.exit_code = 127};  // no git installed, or no such folder: nothing to list
  }
}

// from_chars leaves number at 0 when there are no digits or they overflow a long, so such branches
// sort as number 0.
long number_of(std::string_view name) {
  const std::string_view digits = layout::feature_number(name).value_or("");
  long number = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return number;
}

// The rows of `git for-each-ref` over the local branches: name, commit time, worktree path.
std::vector<BranchRow> local_branch_rows(const fs::path& repo_root) {
  const process::Result listed =
      run_git(repo_root, {"for-each-ref",
                          "--format=%(refname:short)%09%(committerdate:unix)%09%(worktreepath)",
                          "refs/heads/"});
  std::vector<BranchRow> rows;
  if (!listed.ok()) return rows;
  for (const std::string& line : plovet::base::split_lines(listed.out)) {
    const std::vector<std::string> fields = plovet::base::split(line, "\t");
    // Lines without exactly three fields, and names such as "main", are skipped.
    if (fields.size() != 3 || !is_feature_branch(fields[0])) continue;
    BranchRow row{.branch = {.name = fields[0], .worktree = std::nullopt},
                  .number = number_of(fields[0])};
    // An unparsable time stays 0, so that branch sorts after branches with a later commit time.
    std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), row.commit_time);
    // %(worktreepath) is empty when no worktree has the branch checked out, and then worktree
    // stays nullopt.
    if (!fields[2].empty()) row.branch.worktree = fs::path(fields[2]);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Whether the feature folder of `branch` is in the working tree or in the branch's commit.
bool has_feature_folder(const fs::path& repo_root, const std::string& branch) {
  const std::string folder = std::string(layout::SPECS_DIR) + "/" + branch;
  if (fsx::is_dir(repo_root / folder)) return true;
  // The working tree is checked first. `git cat-file -e <ref>:<path>` succeeds only when the path
  // exists in that commit, which covers branches whose folder is not in the current checkout.
  return run_git(repo_root, {"cat-file", "-e", "refs/heads/" + branch + ":" + folder}).ok();
}

}  // namespace

bool is_feature_branch(std::string_view branch) {
  const std::optional<std::string_view> number = layout::feature_number(branch);
  // The size test rejects names with nothing after the dash: for number "003", "003-" has size 4 =
  // 3 + 1 and is rejected, while "003-x" (size 5) passes.
  if (!number || number->size() + 1 >= branch.size()) return false;  // nothing after the "-"
  return branch.find('/') == std::string_view::npos;
}

std::optional<fs::path> find_feature_dir(const fs::path& repo_root) {
  const std::optional<std::string> branch = plovet::core::git::get_current_branch(repo_root);
  if (!branch || !is_feature_branch(*branch)) return std::nullopt;
  fs::path folder = repo_root / layout::SPECS_DIR / *branch;
  if (!fsx::is_dir(folder)) return std::nullopt;
  return folder;
}

std::vector<FeatureBranch> feature_branches_with_folders(const fs::path& repo_root) {
  const std::optional<std::string> current = plovet::core::git::get_current_branch(repo_root);
  std::vector<BranchRow> rows = local_branch_rows(repo_root);
  // stable_sort keeps git's listing order for rows that are equal in both time and number.
  std::stable_sort(rows.begin(), rows.end(), [](const BranchRow& a, const BranchRow& b) {
    if (a.commit_time != b.commit_time) return a.commit_time > b.commit_time;
    return a.number > b.number;
  });
  std::vector<FeatureBranch> found;
  for (BranchRow& row : rows) {
    // Comparing a name with a nullopt `current` is false, so on a detached HEAD no branch is
    // skipped as the current one.
    if (row.branch.name == current || !has_feature_folder(repo_root, row.branch.name)) continue;
    found.push_back(std::move(row.branch));
  }
  return found;
}

}  // namespace plovet::setup::check_cmd
