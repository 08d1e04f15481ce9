#pragma once
// Swift imports: `import Module` lines, read as the JVM family reads its imports; none resolves
// to a file of the repository.

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::swift {

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::swift
