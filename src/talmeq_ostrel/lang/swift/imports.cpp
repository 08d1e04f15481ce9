// Swift imports: the JVM family's line reader; no resolution.

#include "talmeq_ostrel/lang/swift/imports.hpp"

#include "talmeq_ostrel/lang/java/imports.hpp"

namespace talmeq_ostrel::lang::swift {

const ImportRules IMPORT_RULES{.read = java::read_imports};

}  // namespace talmeq_ostrel::lang::swift
