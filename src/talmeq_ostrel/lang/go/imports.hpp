#pragma once
// Go imports: single imports and import blocks, resolved through the module paths of the tree's
// go.mod files to the package's folder.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::go {

// The import paths of a Go file, from `import "p"`, `import name "p"` and import blocks.
std::vector<Import> read_imports(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::go
