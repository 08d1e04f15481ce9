#pragma once
// Imports of C and C++: `#include` lines. "x.h" resolves beside the including file, then on the
// include path (include_roots.hpp), then to the nearest file of that path; <x.h> only on the
// include path, so a file of the tree that shares a system header's name is never taken for it.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::c {

// The files a C or C++ file includes: "x.h" as the text between the quotes, <x.h> with its
// brackets ("<stdio.h>").
std::vector<Import> read_imports(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::c
