#pragma once
// The lists of names of TypeScript's import and export statements (`import { type A, b } from`,
// `export { type C }`, `export type { D }`), which ctags 5.9 reports as declarations of type
// aliases: a name in such a list is never a symbol of the file.

#include <string_view>
#include <utility>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::typescript {

// The 1-based first and last lines of each brace list of an import or export statement of `text`
// (a statement starting its line with `import` or `export`, `{` after it and the modifiers
// `type` and a default import), in line order.
std::vector<std::pair<int, int>> import_list_lines(std::string_view text);

// The aliases of the brace lists of the import statements of `text`: "import { A as B } from
// './a'" -> B -> A (the name as the module exports it; `type` before it dropped, none for
// `default as B`).
Aliases import_aliases(std::string_view text);

// `symbols` without those on the lines of `lists`.
void drop_listed(std::vector<ctags::Symbol>& symbols,
                 const std::vector<std::pair<int, int>>& lists);

}  // namespace talmeq_ostrel::lang::typescript
