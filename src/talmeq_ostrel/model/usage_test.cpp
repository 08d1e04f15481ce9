#include "talmeq_ostrel/model/usage.hpp"

#include <gtest/gtest.h>

#include "talmeq_ostrel/sys/filetext.hpp"

namespace talmeq_ostrel::usage {
namespace {

// ctags tags the members of array and object literals as constants or properties; such a tag
// mentions the name, while one with a value, a type or an end of statement of its own defines it.
TEST(Usage, TagsThatOnlyMentionAName) {
  struct Case {
    const char* kind;
    const char* text;
    bool mentions;
  };
  const Case cases[] = {
      {"constant", "for (const f of [initTabs, initModals]) f();", true},
      {"constant", "export const table = { initModals, nullFunc_vi };", true},
      {"property", "  initModals,", true},
      {"property", "  initModals", true},
      {"variable", "const { initModals } = handlers;", true},
      {"constant", "export const initModals = 7;", false},
      {"property", "  initModals: () => 1,", false},
      {"property", "  initModals?: string;", false},
      {"variable", "var initModals int", false},
      {"variable", "static int initModals;", false},
      {"function", "[initTabs, initModals]", false},
      {"class", "{ initModals }", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tag_mentions(c.kind, c.text, "initModals"), c.mentions) << c.kind << " " << c.text;
}

TEST(Usage, DecoratorsAndAnnotationsAboveADefinition) {
  struct Case {
    const char* text;  // the definition is the last line
    bool annotated;
  };
  const Case cases[] = {
      {"@app.route('/x')\ndef view():", true},
      {"@app.route(\n    '/x',\n    methods=['GET'],\n)\ndef view():", true},
      {"@property\n# the name\ndef name(self):", true},
      {"  @Override\n  /** Runs. */\n  public void run() {", true},
      {"  @GetMapping(\"/x\") public String x() {", true},
      {"    [HttpGet(\"{id}\")]\n    public IActionResult Get(int id)", true},
      {"#[test]\nfn works() {", true},
      {"@dec\n\ndef spaced():", false},
      {"x = 1\n\ndef plain():", false},
      {"def g():\n    pass\ndef plain():", false},
      {"}\nfunc Plain() {", false},
      {"# [not an attribute]\ndef plain():", false},
      {"def first():", false},
  };
  for (const auto& c : cases) {
    auto lines = filetext::lines_of(c.text);
    EXPECT_EQ(annotated(lines, lines.size() - 1), c.annotated) << c.text;
  }
  EXPECT_FALSE(annotated({}, 0));
}

}  // namespace
}  // namespace talmeq_ostrel::usage
