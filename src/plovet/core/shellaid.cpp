#include "plovet/core/shellaid.hpp"

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/log.hpp"
#include "plovet/core/git.hpp"

namespace plovet::core::shellaid {

namespace fs = std::filesystem;
namespace fsx = plovet::base::fsx;

// ---------------------------------------------------------------------------------------------
// Project path, output directory and code-index mode
// ---------------------------------------------------------------------------------------------

namespace {

// Reports `message` once, on the console (after a red "Error:", with the message's own text
// kept out of the markup) or else as an error record in the module's log, then asks the process
// to end with status 1. An error of the console or the logger passes through instead.
[[noreturn]] void fail(const std::string& message, base::Console* console) {
  if (console != nullptr) {
    console->print("[red]Error:[/red] " + base::escape_markup(message));
  } else {
    base::get_logger("plovet.core.shellaid")->error("{}", message);
  }
  throw base::ExitRequest{1};
}

// Path text as a path in its lexical normal form ("./a//b/" -> "a/b").
fs::path as_path(const std::string& text) { return fs::path(fsx::normalize(text)); }

}  // namespace

bool is_single_path_segment(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

fs::path validate_project_path(const fs::path& project_path, base::Console* console) {
  const fs::path project = fsx::resolve(project_path.empty() ? fs::path(".") : project_path);
  if (!fsx::exists(project)) fail("Project path does not exist: " + project.string(), console);
  if (!fsx::is_dir(project)) fail("Project path is not a directory: " + project.string(), console);
  return project;
}

fs::path resolve_output_dir(const std::optional<std::string>& analysis_dir,
                            const std::optional<std::string>& wiki_dir, const OutputDirType& output_type,
                            bool auto_detect, base::Console* console) {
  if (output_type == "wiki") {
    if (wiki_dir && !wiki_dir->empty()) return as_path(*wiki_dir);
    return fs::path("wiki");
  }
  if (analysis_dir && !analysis_dir->empty()) return as_path(*analysis_dir) / "data";
  if (!auto_detect) fail("Analysis directory required. Use --analysis-dir to specify.", console);

  std::optional<std::string> folder;
  try {
    if (!git::is_on_analysis_branch()) fail("Not on analysis branch. Use --analysis-dir to specify.", console);
    folder = git::get_folder_name_from_branch();
  } catch (const base::ImportError&) {
    fail("Git module not available for auto-detection. Use --analysis-dir.", console);
  }
  // The folder name comes from the branch name and is joined under ".analysis": anything but one
  // plain segment could lead the output elsewhere.
  if (!folder || !is_single_path_segment(*folder)) fail("Could not detect analysis folder from branch", console);
  return fs::path(".analysis") / *folder / "data";
}

OstrelMode validate_ostrel_mode(const std::string& mode, base::Console* console) {
  if (mode == "cli" || mode == "mcp" || mode == "auto") return mode;
  fail("Invalid mode '" + mode + "'. Use: cli, mcp, or auto", console);
}

}  // namespace plovet::core::shellaid
