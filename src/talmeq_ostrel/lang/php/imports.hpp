#pragma once
// PHP imports: `use` of namespaced names (by their path) and require/include of files.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::php {

// "use A\B;" -> A\B (a leading "\" dropped; group uses left out); "require_once 'x.php'" -> x.php.
std::vector<Import> read_imports(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::php
