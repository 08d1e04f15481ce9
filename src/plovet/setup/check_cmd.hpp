#pragma once
// Set-up checks of the working copy: which feature folder the current git branch belongs to, and
// which other feature branches a workflow can go back to.
// A feature branch is named NNN-short-name and its folder is specs/NNN-short-name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plovet::setup::check_cmd {

// Whether `branch` has the form of a feature branch: one or more ASCII digits, "-", and at least
// one more character, with no "/" ("003-user-login"; not "main", "003", "feature/003-x").
bool is_feature_branch(std::string_view branch);

// The feature folder of the current branch: `repo_root`/specs/<branch>, when the branch is a
// feature branch and that folder exists (an absolute path when `repo_root` is). nullopt when not
// on a feature branch, when the feature branch has no folder (so the caller reports that no
// feature folder matches the branch), and when git::get_current_branch names no branch for
// `repo_root` (detached HEAD, no repository, no git). Throws as git::get_current_branch, and the
// OSError kind of a failed existence test.
std::optional<std::filesystem::path> find_feature_dir(const std::filesystem::path& repo_root);

// A local feature branch that a feature workflow can go back to.
struct FeatureBranch {
  std::string name;  // "003-user-login"
  // The folder of the other worktree that has the branch checked out (where `git checkout` of it
  // fails); nullopt when no other worktree has it.
  std::optional<std::filesystem::path> worktree;
};

// The local feature branches of the repository at `repo_root`, the current branch left out, whose
// feature folder specs/<branch> exists in the working tree or in the branch's own commit: most
// recent first (by the commit date of the branch; on a tie, the higher feature number first).
// Empty when git cannot list the branches (no repository, no git). Throws only the OSError kind
// of a failure to start git other than its absence.
std::vector<FeatureBranch> feature_branches_with_folders(const std::filesystem::path& repo_root);

}  // namespace plovet::setup::check_cmd
