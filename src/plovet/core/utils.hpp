#pragma once
// Small tolerant helpers shared by the engine: finding the repository root, probing git, running
// an external command.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plovet::core::utils {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Repository root and git probes
// ---------------------------------------------------------------------------------------------

// The repository root: the nearest of `start_path` (default: the current directory), resolved,
// and its ancestors that holds `.git` or else `memory` (file or folder; links followed, a dangling
// link does not count). The file-system root itself is never tested; when no folder qualifies,
// the resolved start path. Throws OSError when the current directory is needed and cannot be
// obtained, or when an existence test fails for another reason than a missing entry.
fs::path get_repo_root(const std::optional<fs::path>& start_path = std::nullopt);

// The same operation as get_repo_root under its second name.
inline fs::path find_repo_root(const std::optional<fs::path>& start_path = std::nullopt) {
  return get_repo_root(start_path);
}

// The repository root found from `path` when that folder holds a marker; otherwise the parent of
// `path` as written ("wiki" -> the current directory), resolved. Throws as get_repo_root.
fs::path get_repo_root_or_parent(const fs::path& path);

// Whether the folder that get_repo_root finds from `path` (default: the current directory) holds
// `.git`. Starts no process. Throws as get_repo_root.
bool is_git_repo(const std::optional<fs::path>& path = std::nullopt);

// Whether `git rev-parse --is-inside-work-tree` exits with status 0 in the current directory
// (its output is discarded). False when git exits otherwise or cannot be found on PATH; any
// other failure to start it throws the matching OSError kind.
bool has_git();

// Runs `cmd` (program, then arguments; no shell, PATH searched from the caller's directory) in
// `cwd` (default: the current directory) and waits for it. With `capture` the standard output and
// error are captured, decoded as UTF-8 with CR LF and lone CR read as LF; otherwise the child
// writes to the caller's streams. Returns nullopt when `check` is set and the exit status is not 0
// (a signal counts as not 0) or when `capture` is off; otherwise the standard output with white
// space trimmed at both ends ("" is a valid result). Throws FileNotFoundError for a missing
// program, the OSError kind of the failure (filename = the folder) for a working directory that
// cannot be entered, another OSError when the program cannot be started, and UnicodeDecodeError
// when either captured stream is not valid UTF-8.
std::optional<std::string> run_command(const std::vector<std::string>& cmd,
                                       const std::optional<fs::path>& cwd = std::nullopt,
                                       bool capture = true, bool check = true);

}  // namespace plovet::core::utils
