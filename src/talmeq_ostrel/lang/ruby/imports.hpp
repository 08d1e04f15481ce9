#pragma once
// Ruby imports: require, require_relative (written "./x") and load, resolved beside the file,
// under lib/, from the root, or by the end of an indexed path; and the constants a file uses,
// resolved by Rails' autoloading (autoload.hpp), kept only where they resolve.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::ruby {

std::vector<Import> read_imports(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::ruby
