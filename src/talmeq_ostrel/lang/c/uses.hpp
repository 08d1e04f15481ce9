#pragma once
// The names C and C++ source uses without writing them out where it uses them: names a macro
// makes by token pasting, and the tag of a struct, union or enum whose variable is declared with
// it.

#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang::c {

// One entry per use found in `text` (a whole file), in no particular order:
// - for each use `M(args)` of a function-like macro `#define M(params) ...` of the same file
//   whose body pastes tokens (`RM_ ## name`, `name ## _cmd`), the identifier each pasting makes
//   from the use's arguments (`REGISTER(Foo)` with `RM_ ## name` -> "RM_Foo");
// - for each `struct S {...} v`, `union S {...} v` and `enum S {...} v` (a declaration, or a
//   typedef, after the closing brace), the tag "S".
// Comments, strings and preprocessor lines other than the macro definitions are not told apart
// from code: a name made in them counts too, which errs towards "used".
std::vector<std::string> unwritten_uses(std::string_view text);

}  // namespace talmeq_ostrel::lang::c
