#pragma once
// The constitution command: runs one stage of the constitution workflow per call (initialise,
// collect the principles, generate the document). The stages come from the prompt store; nothing
// is recorded, and a complete constitution ends every call with a notice.

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovet/base/console.hpp"

namespace plovet::commands::constitution {

struct Principle {
  std::string name;
  std::string desc;
};
// Categories in order, each with its principles in order.
using PrincipleCategories = std::vector<std::pair<std::string, std::vector<Principle>>>;

// The built-in principles: 6 categories, 15 principles.
const PrincipleCategories& DEFAULT_PRINCIPLES();

struct ConstitutionOptions {
  std::int64_t stage = 1;                 // 1-based stage number
  std::optional<std::string> principles;  // the caller's principles (read at stage 2 only)
  bool defaults = false;                  // use DEFAULT_PRINCIPLES (stage 2, when no principles)
  // The project folder; the repository root (utils::find_repo_root) when absent or empty. A
  // folder given here travels on the printed NEXT and RECOVERY lines as --path.
  std::optional<std::string> path;
};

// Runs one stage and writes its block (or the completion notice, or an ERROR block) to `out`.
// Throws NotADirectoryError when `options.path` names no existing folder (before anything is
// printed). Errors of the root search, of the completeness check, of the prompt store other than
// a missing fragment, and of rendering pass to the caller.
void run_constitution(const ConstitutionOptions& options = {}, std::ostream& out = std::cout);
// The same operation under its second name.
inline void constitution(const ConstitutionOptions& options = {}, std::ostream& out = std::cout) {
  run_constitution(options, out);
}

// Shows DEFAULT_PRINCIPLES through `console`, one print per line.
void _display_defaults(base::Console& console);

// The principles as prompt text: per category a blank line, "Category:" and "- name: desc" lines.
std::string _format_principles_for_prompt(const PrincipleCategories& principles);
// A plain list: "- name: desc" lines joined by line feeds.
std::string _format_principles_for_prompt(const std::vector<Principle>& principles);

// The first "# " line of `content` (trimmed), else a title made from `fallback`, a stage id: the
// part after its first "-", with the other "-" as blanks, in title case ("01-foo-bar" -> "Foo
// Bar").
std::string _extract_title(std::string_view content, std::string_view fallback);

}  // namespace plovet::commands::constitution
