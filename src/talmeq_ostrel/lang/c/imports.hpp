#pragma once
// Imports of C and C++: `#include` lines, resolved beside the including file, from the root, or
// by the end of an indexed path.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::c {

// The files a C or C++ file includes, as written between <> or "".
std::vector<Import> read_imports(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::c
