#pragma once
// Helpers for the command-line front end: the argument checks shared by the analysis and wiki
// commands, and primary-language detection. Each argument check returns the accepted value, or
// reports one error (on the console when one is given, else in the log of "plovet.core.shellaid")
// and throws ExitRequest{1}.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plovet/base/console.hpp"

namespace plovet::core::shellaid {

// ---------------------------------------------------------------------------------------------
// Primary-language detection
// ---------------------------------------------------------------------------------------------

// Source-file extension (lower case, with its leading dot) -> language name (lower case).
// Built on first use; each extension belongs to one language.
const std::unordered_map<std::string, std::string>& _EXT_TO_LANG();

// The language most of `source_extensions` (one extension with its dot per source file, ".py")
// belong to, matched case-insensitively and otherwise exactly (no trimming, no dot added); a tie
// goes to the language whose first extension stands earliest. "unknown" when no entry is known.
// Never throws.
std::string detect_primary_language(const std::vector<std::string>& source_extensions);

// ---------------------------------------------------------------------------------------------
// Project path, output directory and code-index mode
// ---------------------------------------------------------------------------------------------

// The code-index transport mode: "cli", "mcp" or "auto".
using OstrelMode = std::string;
// The kind of output directory asked for: "analysis" (the default) or "wiki".
using OutputDirType = std::string;

// `project_path` made absolute (against the current directory, links followed, "." and ".."
// removed; empty stands for the current directory, "~" is not expanded), when a directory is
// there. Otherwise reports "Project path does not exist: <resolved>" or "Project path is not a
// directory: <resolved>" and throws ExitRequest{1}. Throws the OSError kind of a failure to
// resolve or test the path.
std::filesystem::path validate_project_path(const std::filesystem::path& project_path,
                                            base::Console* console = nullptr);

// The directory that receives a command's output, relative unless the one given is absolute or it
// is found from a folder below the repository root; nothing is created or tested on disk.
// - `output_type` exactly "wiki": `wiki_dir` when not empty, else "wiki".
// - otherwise `analysis_dir` + "/data" when `analysis_dir` is not empty;
// - otherwise, with `auto_detect`, ".analysis/<folder>/data" for the analysis branch
//   "analysis/<folder>" checked out in the current directory, at the repository root
//   (analysis_dir_from_branch).
// Reports and throws ExitRequest{1} when no analysis directory can be had: "Analysis directory
// required. Use --analysis-dir to specify." (no auto-detection), "Not on analysis branch. Use
// --analysis-dir to specify.", or "Could not detect analysis folder from branch" (the branch
// names no folder, or a folder that is not a single plain path segment).
std::filesystem::path resolve_output_dir(
    const std::optional<std::string>& analysis_dir = std::nullopt,
    const std::optional<std::string>& wiki_dir = std::nullopt,
    const OutputDirType& output_type = "analysis", bool auto_detect = true,
    base::Console* console = nullptr);

// `mode` unchanged when it is exactly "cli", "mcp" or "auto"; otherwise reports "Invalid mode
// '<mode>'. Use: cli, mcp, or auto" and throws ExitRequest{1}.
OstrelMode validate_ostrel_mode(const std::string& mode, base::Console* console = nullptr);

// Whether `name` is one plain path segment that stays where it is joined: not empty, not "." or
// "..", and free of "/", "\" and NUL.
bool is_single_path_segment(std::string_view name);

// The analysis folder of the analysis branch checked out in the current directory:
// ".analysis/<folder>" at the repository root (utils::under_repo_root: relative when the current
// directory is the root, absolute from a folder below it) for the branch "analysis/<folder>" when
// <folder> is a single plain path segment; nullopt when not on an analysis branch or when the
// branch names anything else (a folder name from outside must not lead elsewhere when it is
// joined). Throws as git::get_current_branch and utils::get_repo_root.
std::optional<std::filesystem::path> analysis_dir_from_branch();

}  // namespace plovet::core::shellaid
