#pragma once
// Imports of the script family (JavaScript, TypeScript, Vue, Svelte): import/export-from,
// side-effect imports, require() and import() calls, resolved from the importing file's folder
// or through the path aliases of the tsconfig.json and jsconfig.json files, and bare ones naming
// a member of a Deno workspace or mapped by the import map of a deno.json (deno_workspace.hpp).

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::typescript {

// The modules a script file imports, as written ("./a", "react", "@/x").
std::vector<Import> read_imports(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::typescript
