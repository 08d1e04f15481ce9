#include "plovet/core/shellaid.hpp"

#include <utility>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/log.hpp"
#include "plovet/base/strings.hpp"
#include "plovet/core/git.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/core/utils.hpp"

namespace plovet::core::shellaid {

namespace fs = std::filesystem;
namespace fsx = plovet::base::fsx;

// ---------------------------------------------------------------------------------------------
// Primary-language detection
// ---------------------------------------------------------------------------------------------

namespace {

// The lower case of an extension as far as the table lookup can tell: ASCII letters, plus the
// Kelvin sign (U+212A), the one other character whose lower case is an ASCII letter ("k"). Other
// characters cannot lower-case into a key and stay as they are, so bytes that are not valid UTF-8
// never make the lookup fail.
std::string lower_for_lookup(const std::string& text) {
  static const std::string kelvin_sign = "\xE2\x84\xAA";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, kelvin_sign.size(), kelvin_sign) == 0) {
      out += 'k';
      i += kelvin_sign.size() - 1;
    } else {
      out += base::ascii_lower(text[i]);
    }
  }
  return out;
}

}  // namespace

const std::unordered_map<std::string, std::string>& _EXT_TO_LANG() {
  static const std::unordered_map<std::string, std::string> table = {
      {".py", "python"},
      {".pyx", "python"},
      {".pyi", "python"},
      {".ts", "typescript"},
      {".tsx", "typescript"},
      {".js", "javascript"},
      {".jsx", "javascript"},
      {".mjs", "javascript"},
      {".cjs", "javascript"},
      {".go", "go"},
      {".rs", "rust"},
      {".java", "java"},
      {".kt", "kotlin"},
      {".kts", "kotlin"},
      {".scala", "scala"},
      {".c", "c"},
      {".h", "c"},
      {".cpp", "cpp"},
      {".cc", "cpp"},
      {".cxx", "cpp"},
      {".hpp", "cpp"},
      {".cs", "csharp"},
      {".rb", "ruby"},
      {".php", "php"},
      {".swift", "swift"},
      {".dart", "dart"},
      {".ex", "elixir"},
      {".exs", "elixir"},
      {".erl", "erlang"},
      {".hs", "haskell"},
      {".ml", "ocaml"},
      {".fs", "fsharp"},
      {".fsx", "fsharp"},
      {".clj", "clojure"},
      {".cljs", "clojure"},
      {".lua", "lua"},
      {".r", "r"},
      {".jl", "julia"},
      {".nim", "nim"},
      {".zig", "zig"},
      {".v", "vlang"},
      {".cr", "crystal"},
      {".sh", "shell"},
      {".bash", "shell"},
      {".zsh", "shell"},
  };
  return table;
}

std::string detect_primary_language(const std::vector<std::string>& source_extensions) {
  // Counts in the order each language was first met, so the first one wins a tie.
  std::vector<std::pair<std::string, int>> counts;
  for (const auto& extension : source_extensions) {
    auto hit = _EXT_TO_LANG().find(lower_for_lookup(extension));
    if (hit == _EXT_TO_LANG().end()) continue;
    auto counted = counts.begin();
    while (counted != counts.end() && counted->first != hit->second) ++counted;
    if (counted == counts.end())
      counts.emplace_back(hit->second, 1);
    else
      ++counted->second;
  }
  const std::pair<std::string, int>* best = nullptr;
  for (const auto& entry : counts)
    if (!best || entry.second > best->second) best = &entry;
  return best ? best->first : "unknown";
}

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

std::optional<fs::path> analysis_dir_from_branch() {
  const std::optional<std::string> folder = git::get_folder_name_from_branch();
  if (!folder || !is_single_path_segment(*folder)) return std::nullopt;
  return utils::under_repo_root(fs::path(layout::ANALYSIS_DIR) / *folder);
}

fs::path validate_project_path(const fs::path& project_path, base::Console* console) {
  const fs::path project = fsx::resolve(project_path.empty() ? fs::path(".") : project_path);
  if (!fsx::exists(project)) fail("Project path does not exist: " + project.string(), console);
  if (!fsx::is_dir(project)) fail("Project path is not a directory: " + project.string(), console);
  return project;
}

fs::path resolve_output_dir(const std::optional<std::string>& analysis_dir,
                            const std::optional<std::string>& wiki_dir,
                            const OutputDirType& output_type, bool auto_detect,
                            base::Console* console) {
  if (output_type == "wiki") {
    if (wiki_dir && !wiki_dir->empty()) return as_path(*wiki_dir);
    return fs::path(layout::DEFAULT_WIKI_DIR);
  }
  if (analysis_dir && !analysis_dir->empty()) {
    // "." names no segment of its own: the current directory's output folder is plain "data".
    const fs::path base = as_path(*analysis_dir);
    return base == "." ? fs::path(layout::ANALYSIS_DATA_DIR) : base / layout::ANALYSIS_DATA_DIR;
  }
  if (!auto_detect) fail("Analysis directory required. Use --analysis-dir to specify.", console);

  std::optional<fs::path> folder;
  try {
    if (!git::is_on_analysis_branch())
      fail("Not on analysis branch. Use --analysis-dir to specify.", console);
    folder = analysis_dir_from_branch();
  } catch (const base::ImportError&) {
    // Nothing throws it while the git helpers are linked in; kept for the documented message.
    fail("Git module not available for auto-detection. Use --analysis-dir.", console);
  }
  if (!folder) fail("Could not detect analysis folder from branch", console);
  return *folder / layout::ANALYSIS_DATA_DIR;
}

OstrelMode validate_ostrel_mode(const std::string& mode, base::Console* console) {
  if (mode == "cli" || mode == "mcp" || mode == "auto") return mode;
  fail("Invalid mode '" + mode + "'. Use: cli, mcp, or auto", console);
}

}  // namespace plovet::core::shellaid
