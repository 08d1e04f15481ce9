#pragma once
// Git helpers for the analysis side: the current branch of the working copy and the analysis
// folder it stands for. An analysis branch is named "analysis/<folder>" (layout.hpp); its data
// lives in ".analysis/<folder>". They run the real `git` in the current working directory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plovet::core::git {

// The short name of the branch checked out in `repo_dir` (the current working directory when
// absent) ("main",
// "analysis/proj-001"), also in a repository with no commit yet; nullopt when there is none to
// tell: a detached HEAD, a folder outside any repository, or no `git` on PATH.
// Throws only the OSError kind of a failure to start git other than its absence.
std::optional<std::string> get_current_branch(
    const std::optional<std::filesystem::path>& repo_dir = std::nullopt);

// Whether the current branch is an analysis branch: "analysis/" followed by at least one
// character. Throws as get_current_branch.
bool is_on_analysis_branch();

// The text after "analysis/" in the current branch's name ("proj-001"), exactly as it stands
// (it may hold further "/"); nullopt when not on an analysis branch. Throws as
// get_current_branch.
std::optional<std::string> get_folder_name_from_branch();

// Whether HEAD of the repository of the current directory has a history, but one too short for
// `count` commits back from it: HEAD~<count> names no commit, so a range "HEAD~<count>..HEAD"
// reaches past the first commit. False when git cannot tell (no git, no repository, no commit).
// Throws as get_current_branch.
bool history_shorter_than(std::int64_t count);

// Whether a first commit of HEAD's history (one without a parent) was made since `date` (as
// git's --since reads it), so that the parent of the oldest commit in that window may not exist.
// False when git cannot tell. Throws as get_current_branch.
bool first_commit_since(std::string_view date);

}  // namespace plovet::core::git
