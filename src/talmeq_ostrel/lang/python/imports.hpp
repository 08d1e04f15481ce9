#pragma once
// Python imports: `import` and `from ... import` statements (their name lists over several
// lines too), resolved by file paths and by the import paths of pymodules; the indexer's pass
// that names Python symbols by import path.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"
#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::python {

// The imports of a Python file: "import a, b as c" -> a, b; "from M import x, y" -> M.x, M.y
// (x may be a module of package M or a name of module M: the resolver decides which); "from .
// import x" -> ".x"; "*" stands for M. Statements in docstrings and other strings are none.
std::vector<Import> read_imports(std::string_view text);

// The aliases of the imports of `text`: "from M import x as y" -> y -> x (the name as M has it),
// "import a.b as m" -> m -> a.b.
Aliases import_aliases(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::python
