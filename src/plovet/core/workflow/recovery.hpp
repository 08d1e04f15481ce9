#pragma once
// Pieces of the RECOVERY lines that the stage runner and the executor print. A RECOVERY line is
// run by the agent as printed, in the folder where the failing command ran, so each piece names
// real places: the repository root, an analysis folder that exists.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plovet::core::workflow::recovery {

// The workflow whose first stage needs a project path.
inline constexpr std::string_view PROJECT_WORKFLOW = "analyze-project";

// " --path=<root>": the repository root of the current folder, absolute and quoted for the shell.
// Throws OSError when the current folder cannot be obtained.
std::string project_path_option();

// The analysis folder that an analysis most likely goes on in: among the folders under the
// repository root's ".analysis", the one changed last (on a tie, the first by name), as a path
// from the current folder (".analysis/<name>" at the root). nullopt when there is none. Never
// throws for an unreadable ".analysis"; throws OSError when the current folder cannot be
// obtained.
std::optional<std::filesystem::path> existing_analysis_folder();

// The line that starts `workflow` over at stage 1: "diduvoder <workflow> --stage=1", followed by
// project_path_option() for the workflow whose first stage needs a project path. Throws as
// project_path_option.
std::string restart_command(std::string_view workflow);

}  // namespace plovet::core::workflow::recovery
