/*
 * Builds pieces of recovery command lines: a shell-quoted --path option naming the repository
 * root, the most recently changed analysis folder as a path from the current folder, and the line
 * that restarts a workflow at stage 1 (with the path option only for PROJECT_WORKFLOW).
 */
#include "plovet/core/workflow/recovery.hpp"

#include <system_error>

#include "plovet/base/fsx.hpp"
#include "plovet/base/shellquote.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/core/utils.hpp"

namespace plovet::core::workflow::recovery {

namespace base = plovet::base;
namespace fs = std::filesystem;

std::string project_path_option() {
  return " --path=" + base::shell_quote(utils::find_repo_root().string());
}

std::optional<fs::path> existing_analysis_folder() {
  const fs::path analyses = utils::find_repo_root() / layout::ANALYSIS_DIR;
  std::optional<fs::path> newest;
  fs::file_time_type newest_time;
  std::error_code error;
  // Every filesystem call here takes an error_code. A missing or unreadable analysis directory
  // just ends the loop with nothing found, and an entry whose type or time cannot be read is
  // skipped.
  for (fs::directory_iterator it(analyses, error), end; !error && it != end; it.increment(error)) {
    std::error_code entry_error;
    if (!it->is_directory(entry_error)) continue;
    const fs::file_time_type changed = fs::last_write_time(it->path(), entry_error);
    if (entry_error) continue;
    // The latest write time wins, and equal times go to the smaller file name, so the result does
    // not depend on directory order.
    const bool wins = !newest || changed > newest_time ||
                      (changed == newest_time && it->path().filename() < newest->filename());
    if (!wins) continue;
    newest = it->path();
    newest_time = changed;
  }
  if (!newest) return std::nullopt;
  return newest->lexically_relative(base::fsx::resolve("."));
}

std::string restart_command(std::string_view workflow) {
  std::string line = layout::stage_command(workflow, 1);
  if (workflow == PROJECT_WORKFLOW) line += project_path_option();
  return line;
}

}  // namespace plovet::core::workflow::recovery
