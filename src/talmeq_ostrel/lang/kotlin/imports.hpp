#pragma once
// Kotlin imports: the JVM family's `import` lines, resolved by what the project's Kotlin files
// declare, since a Kotlin file may hold any number of top-level declarations whatever its name:
// `import p.q.name` is the file of package p.q that declares `name` (a class, object,
// function, extension, property or type alias), `import p.q.Outer.Inner` and
// `import p.q.Obj.member` that of Outer and Obj, and `import p.q.*` every Kotlin file of package
// p.q. What no Kotlin file declares resolves by package path as in Java.

#include <string_view>

#include "talmeq_ostrel/lang/common/imports.hpp"
#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::kotlin {

// The aliases of the import lines of `text`: "import a.b.Base as B" -> B -> a.b.Base.
Aliases import_aliases(std::string_view text);

extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::kotlin
