#pragma once
// Git helpers for the analysis side: the current branch of the working copy and the analysis
// folder it stands for. An analysis branch is named "analysis/<folder>" (layout.hpp); its data
// lives in ".analysis/<folder>". They run the real `git` in the current working directory.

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

}  // namespace plovet::core::git
