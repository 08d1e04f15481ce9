/*
 * Runs one stage of the constitution workflow per call. It resolves the project folder and stops
 * with a single notice when the constitution there is already complete. Otherwise it looks up the
 * stage ids in the prompt store, builds a render context (stage numbers, folder, principles and
 * their source), and prints the rendered fragment as a stage block with the command for the next
 * stage. A missing fragment list, a stage out of range and a missing fragment each print an ERROR
 * block whose recovery command restarts at stage 1. The built-in principle table and the
 * formatting helpers feed the stage-2 context when defaults are asked for.
 */
#include "plovet/commands/constitution.hpp"

#include <cerrno>
#include <filesystem>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/shellquote.hpp"
#include "plovet/base/strings.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/base/value.hpp"
#include "plovet/core/emit.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/core/prompts.hpp"
#include "plovet/core/state.hpp"
#include "plovet/core/utils.hpp"

namespace plovet::commands::constitution {

namespace emit = plovet::core::emit;
namespace layout = plovet::core::layout;
namespace prompts = plovet::core::prompts;
using plovet::base::Value;

namespace {

// One name serves both the prompt-store lookups and the printed stage commands.
constexpr std::string_view kWorkflow = "constitution";

// " --path=<folder>" when the caller named the project folder (so every printed line stays on
// that project), else nothing: the default project is found again from any folder.
std::string path_option(const std::optional<std::string>& given_path) {
  if (!given_path) return {};
  return " --path=" + base::shell_quote(*given_path);
}

// The way back to the first stage.
std::string recovery_command(const std::string& path) {
  // Every ERROR block of this command uses this command, so the caller always restarts from stage
  // 1 with the same project option.
  return layout::stage_command(kWorkflow, 1) + path;
}

// At or past the last stage the line points to the specify workflow instead. After stage 1 it also
// names both ways of giving principles, since stage 2 reads them. Otherwise it is the plain
// command for stage+1: stage 2 of 3 gives the stage-3 command plus the path option.
std::string next_command(std::int64_t stage, std::int64_t total_stages, const std::string& path) {
  if (stage >= total_stages)
    return "Workflow complete - Run /" + std::string(layout::PROGRAM) + ".specify next";
  if (stage == 1)
    return layout::stage_command(kWorkflow, 2) + path + " --defaults  # or --principles='...'";
  return layout::stage_command(kWorkflow, stage + 1) + path;
}

// The project folder: the caller's `path` in its normal form when given and not empty, else the
// repository root (as for the settings), so a run from a sub-folder finds the root's
// constitution. Throws NotADirectoryError when the caller's folder does not exist or is no
// folder.
std::filesystem::path project_folder(const std::optional<std::string>& given_path) {
  if (!given_path) return plovet::core::utils::find_repo_root();
  const std::filesystem::path folder(*given_path);
  // A path that does not exist and a path naming a file both fail this check, and both raise
  // NotADirectoryError with ENOTDIR.
  if (!base::fsx::is_dir(folder))
    throw base::NotADirectoryError(
        ENOTDIR, "Project path is not an existing folder: " + *given_path, *given_path);
  return folder;
}

}  // namespace

const PrincipleCategories& DEFAULT_PRINCIPLES() {
  // Built once, on the first call, and returned by reference. The order of categories and
  // principles here is the order in which they print and render.
  static const PrincipleCategories table = {
      {"Engineering Principles",
       {{"Good Engineering",
         "MUST follow established software engineering principles (SOLID, DRY, separation of "
         "concerns)"},
        {"Lean & Simple",
         "MUST keep solutions lean - avoid over-engineering, unnecessary abstractions, or "
         "premature optimization"},
        {"Minimal Dependencies",
         "MUST minimize external dependencies - use standard libraries first, evaluate necessity "
         "before adding packages"}}},
      {"Code Quality",
       {{"Readability First",
         "MUST prioritize code readability over cleverness - clear is better than concise"},
        {"Composition Over Inheritance",
         "SHOULD prefer composition patterns over deep inheritance hierarchies"},
        {"Code Reuse",
         "MUST check for existing methods before creating duplicates - refactor to enable reuse "
         "when needed"}}},
      {"Documentation",
       {{"Self-Documenting Code",
         "MUST write code that explains itself through naming and structure"},
        {"Intent Documentation",
         "MUST document WHY (intent/rationale), not WHAT (implementation details)"},
        {"Selective Comments",
         "MUST document classes, important methods, and complex logic - MUST NOT document "
         "entities, DTOs, or trivial code"}}},
      {"Testing & Quality",
       {{"Test Behavior", "MUST write tests that verify behavior, not implementation details"},
        {"Edge Case Coverage",
         "MUST consider all edge cases when writing tests, implementing features, or fixing bugs - "
         "test boundaries, null values, empty collections, and error conditions"},
        {"Explicit Error Handling",
         "MUST handle errors explicitly - no silent failures or swallowed exceptions"}}},
      {"Build Quality",
       {{"Zero Warnings",
         "MUST resolve all build errors and warnings before commit - solutions should be free from "
         "compiler/linter warnings"},
        {"Warning-Free Code Generation",
         "MUST generate warning-free code from the start - anticipate and avoid patterns that "
         "cause warnings to minimize fix iterations"}}},
      {"Versioning",
       {{"LTS Versions",
         "SHOULD default to latest LTS (Long-Term Support) versions for languages and frameworks "
         "when not specified"}}},
  };
  return table;
}

void _display_defaults(base::Console& console) {
  console.print("\n[bold cyan]Default Constitution Principles:[/bold cyan]\n");
  // Each category prints its heading, one "[ok]" line per principle and one empty line. The
  // opening heading carries a line feed on each side of its own.
  for (const auto& [category, principles] : DEFAULT_PRINCIPLES()) {
    console.print("  [bold yellow]" + category + ":[/bold yellow]");
    for (const auto& p : principles)
      console.print("    [green][ok][/green] [bold]" + p.name + "[/bold] - " + p.desc);
    console.print("");
  }
}

std::string _format_principles_for_prompt(const PrincipleCategories& principles) {
  std::vector<std::string> lines;
  for (const auto& [category, items] : principles) {
    // The leading line feed puts a blank line before every category, including the first, so
    // non-empty output starts with an empty line. An empty table joins to "".
    lines.push_back("\n" + category + ":");
    for (const auto& p : items) lines.push_back("- " + p.name + ": " + p.desc);
  }
  return base::join(lines, "\n");
}

std::string _format_principles_for_prompt(const std::vector<Principle>& principles) {
  std::vector<std::string> lines;
  for (const auto& p : principles) lines.push_back("- " + p.name + ": " + p.desc);
  return base::join(lines, "\n");
}

std::string _extract_title(std::string_view content, std::string_view fallback) {
  // A heading found in the content wins over the stage id.
  if (auto title = prompts::heading_title(content)) return *title;
  auto dash = fallback.find('-');
  // An id without a dash is title-cased whole: "intro" gives "Intro".
  if (dash == std::string_view::npos) return base::title_case(fallback);
  // Only the first dash is dropped and later ones become blanks. "03-MIXED-case" becomes "MIXED
  // case" and then "Mixed Case", while "foo-" leaves nothing and gives "".
  std::string rest(fallback.substr(dash + 1));
  for (char& c : rest)
    if (c == '-') c = ' ';
  return base::title_case(rest);
}

void run_constitution(const ConstitutionOptions& options, std::ostream& out) {
  base::Console console(out);
  std::optional<std::string> given_path;
  // An empty path counts as none. A non-empty one is normalised once, so the folder used and the
  // printed --path option have the same form.
  if (options.path && !options.path->empty()) given_path = base::fsx::normalize(*options.path);
  const std::filesystem::path project_path = project_folder(given_path);
  const std::string path = path_option(given_path);

  // Completeness is checked before the stage is validated, so a complete constitution prints only
  // the notice even for stage 0 or 7. The message is escaped because the console reads markup.
  const auto check = plovet::core::state::check_constitution_complete(project_path);
  if (check.complete) {
    console.print("[yellow]" + base::escape_markup(check.message) + "[/yellow]");
    return;
  }

  const std::vector<std::string> stages = prompts::get_stage_order(kWorkflow);
  if (stages.empty()) {
    emit::emit_error("No fragments found", "No prompt fragments found for constitution command",
                     {.recovery_cmd = recovery_command(path)}, out);
    return;
  }
  const auto total_stages = static_cast<std::int64_t>(stages.size());
  // The range comes from the prompt store's count: with three stages, 0, -1 and 4 are refused.
  if (options.stage < 1 || options.stage > total_stages) {
    emit::emit_error("Invalid stage", "Stage must be between 1 and " + std::to_string(total_stages),
                     {.recovery_cmd = recovery_command(path)}, out);
    return;
  }
  // Stage numbers are 1-based, so stage 1 reads stages[0].
  const std::string& stage_id = stages[static_cast<size_t>(options.stage - 1)];

  Value context = Value::object();
  context["stage"] = options.stage;
  context["total_stages"] = total_stages;
  context["project_path"] = project_path.string();
  // Both keys are always present for the template. The source stays "User input" when stage 2 gets
  // neither principles nor defaults.
  context["principles"] = "";
  context["source"] = "User input";
  // Principles and defaults are read only at stage 2. The caller's non-empty principles win over
  // --defaults, and an empty principles string counts as none given.
  if (options.stage == 2) {
    if (options.principles && !options.principles->empty()) {
      context["principles"] = *options.principles;
      context["source"] = "User input (CLI)";
    } else if (options.defaults) {
      // The listing is printed before the stage block, so with defaults the stage-2 output starts
      // with it rather than with the box.
      _display_defaults(console);
      console.print("[dim][i] Applied default constitution principles.[/dim]\n");
      context["principles"] = _format_principles_for_prompt(DEFAULT_PRINCIPLES());
      context["source"] = "Defaults (--defaults flag)";
    }
  }

  std::string template_text;
  try {
    template_text = prompts::get_prompt_fragment(kWorkflow, stage_id);
  } catch (const base::FileNotFoundError&) {
    emit::emit_error("Fragment not found", "Prompt fragment not found: constitution/" + stage_id,
                     {.recovery_cmd = recovery_command(path)}, out);
    return;
  }
  const std::string content = prompts::render_prompt(template_text, context);
  // The title is taken from the rendered text, so a heading produced by rendering is found.
  emit::emit_stage(options.stage, total_stages, _extract_title(content, stage_id), content,
                   {.next_cmd = next_command(options.stage, total_stages, path)}, out);
}

}  // namespace plovet::commands::constitution
