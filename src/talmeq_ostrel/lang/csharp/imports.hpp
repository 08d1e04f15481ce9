#pragma once
// C# imports: `using` lines (global, static and alias forms), resolved to the files that declare
// the namespace; a namespace the project declares stands for each of its files (csharp_imports).

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"
#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::csharp {

// The namespaces and types a C# file uses: "using A.B;", "global using A;", "using static A.B;",
// "using X = A.B;" -> A.B; `using (...)` and `using var` statements are none.
std::vector<Import> read_imports(std::string_view text);

// The aliases of the `using` lines of `text`: "using B = Ns.A;" -> B -> Ns.A.
Aliases import_aliases(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::csharp
