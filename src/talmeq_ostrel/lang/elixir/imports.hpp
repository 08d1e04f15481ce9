#pragma once
// Elixir imports: the modules a file names by `alias` (also `alias A.{B, C}` and `as:`),
// `import`, `use` and `require`, and every module it writes out in full or through an alias
// (`Hexpm.Repo.get(...)`, `%User{}` after `alias Hexpm.Accounts.User`), each resolved to the file
// that defines the module, whatever that file's path.

#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"
#include "talmeq_ostrel/lang/common/symbols.hpp"
#include "talmeq_ostrel/lang/elixir/blocks.hpp"

namespace talmeq_ostrel::lang::elixir {

// The module statement of a line: the word (alias, import, use, require) and the full names of
// the modules it names, each with the alias it gives ("" for import, use and require).
struct Statement {
  std::string word;
  int line = 0;
  std::vector<std::pair<std::string, std::string>> modules;  // full name, alias
};

// The module statements of `text` in line order; `blocks` are its blocks, for `__MODULE__`.
std::vector<Statement> read_statements(std::string_view text, const std::vector<Block>& blocks);

// The aliases the statements give: alias -> full module name.
Aliases aliases_of(const std::vector<Statement>& statements);

// The modules `text` imports or names, each once at its first line, in line order.
std::vector<Import> read_imports(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::elixir
