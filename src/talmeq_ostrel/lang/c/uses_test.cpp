// The names C source uses without writing them: token pasting and tags declared with a variable.

#include "talmeq_ostrel/lang/c/uses.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace talmeq_ostrel::lang::c {
namespace {

using Names = std::vector<std::string>;

// The cases cover these points. Pasting works across a "\" line break and through "a ## _ ## b".
// Arguments are trimmed: "REG( Close )" gives "RM_Close". A macro with no "##", or one that is
// never called, adds nothing. A tag nested inside a union counts. So does a tag before "*current".
// A struct followed only by ";" adds nothing.
TEST(CUnwrittenUses, PastedNamesAndDeclaredTags) {
  struct Case {
    const char* text;
    Names names;
  };
  const Case cases[] = {
      {"#define REG(n) reg(#n, RM_ ## n)\nREG(Open); REG( Close );\n", {"RM_Close", "RM_Open"}},
      {"#  define CMD(name, x) \\\n  { #name, name##Command, x }\nCMD(get, 1)\n", {"getCommand"}},
      {"#define JOIN(a, b) a ## _ ## b\nJOIN(set, add)\n", {"set_add"}},
      {"#define CALL(f) f()\nCALL(run)\n", {}},
      {"#define PASTE(n) RM_ ## n\n", {}},
      {"struct state {\n  int n;\n} server;\n", {"state"}},
      {"typedef union value { int i; struct inner { int j; } in; } value_t;\n", {"inner", "value"}},
      {"static struct conf { int a; } *current;\nenum mode { ON, OFF } mode_now;\n",
       {"conf", "mode"}},
      {"struct lonely {\n  int n;\n};\nstruct lonely *p;\n", {}},
  };
  for (const auto& c : cases) {
    Names names = unwritten_uses(c.text);
    // unwritten_uses promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.text;
  }
}

}  // namespace
}  // namespace talmeq_ostrel::lang::c
