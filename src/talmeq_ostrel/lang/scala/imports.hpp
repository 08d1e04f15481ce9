#pragma once
// Scala imports: every name an `import` clause names, each its own import ("import a.b.{X, Y => Z}"
// -> a.b.X and a.b.Y), resolved by package and name to the file that defines it, wherever the
// sub-project that holds it lies.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"
#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::scala {

// The imports of a Scala file, one per name imported, in line order: `import a.b.C` -> a.b.C;
// `import a.b.{C, D => E, F as G}` -> a.b.C, a.b.D, a.b.F (a clause over several lines too);
// `import a.b.C as D` -> a.b.C; a wildcard or given import as written (a.b._, a.b.*, a.b.given);
// several clauses in one statement (`import a.B, c.D`) each. A name hidden by `X => _` is none.
std::vector<Import> read_imports(std::string_view text);

// The names the imports of `text` give what they import under (`import a.b.{C => D}`,
// `import a.b.C as D`: "D" -> "a.b.C").
Aliases import_aliases(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::scala
