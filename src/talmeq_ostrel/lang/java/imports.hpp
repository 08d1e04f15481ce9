#pragma once
// Imports of the JVM family (Java, Kotlin, Scala, Groovy): `import` and `import static` lines,
// resolved to the source file of the class by its package path; `import p.q.*` of a package the
// project's Java files declare stands for each of them.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::java {

// The imports of a JVM source file: "import a.b.C;" -> a.b.C, "import static a.B.m" -> a.B.m,
// "import a.b.*" as written.
std::vector<Import> read_imports(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::java
