#pragma once
// Swift imports: `import Module` lines, with their attributes (`@testable import Models`) and
// kinds (`import struct Models.Item`); a module that is a target of one of the repository's
// packages resolves to the target's files (packages.hpp), any other is outside.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::swift {

// The imports of a Swift file, in line order: "import Models" -> Models, "@testable import
// Models" -> Models, "import struct Models.Item" -> Models.Item.
std::vector<Import> read_imports(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::swift
