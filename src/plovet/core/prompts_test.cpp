/*
 * Tests of render_prompt and of the embedded prompt store. They fix how plain tags shell-quote a
 * value while raw tags insert it unchanged, the text form of set values, which values count as
 * unset for tags and sections, the RenderError and TypeError cases, and lookups of an unknown
 * workflow.
 */
#include "plovet/core/prompts.hpp"

#include <gtest/gtest.h>

namespace plovet::core::prompts {
namespace {

using base::Value;

// Both raw tag forms insert quotes, &&, redirections and HTML entities exactly as given.
TEST(PromptRender, RawTagsInsertValuesAsTheyStand) {
  const Value values = {{"scope_command", "cd \"a b\" && ls <x> 2>/dev/null 'q' &amp;"}};
  const std::string expected = "cd \"a b\" && ls <x> 2>/dev/null 'q' &amp;";
  for (const char* tmpl : {"{{{scope_command}}}", "{{& scope_command}}"}) {
    EXPECT_EQ(render_prompt(tmpl, values), expected) << tmpl;
  }
}

// A plain tag gives one shell word: what the shell reads back is the value itself, nothing runs.
TEST(PromptRender, PlainTagsInsertValuesQuotedForTheShell) {
  struct Case {
    const char* value;
    const char* rendered;
  };
  // A single quote inside a value closes the quoted word, adds an escaped quote, and reopens it
  // ('\''); $(...) and ; inside single quotes stay literal for the shell.
  const Case cases[] = {
      {"specs/001-login", "specs/001-login"},  // ordinary values print unchanged
      {"P2", "P2"},
      {".analysis/shop", ".analysis/shop"},
      {"PROJ-1;touch MARK", "'PROJ-1;touch MARK'"},
      {"Login'; touch MARK; echo '", R"('Login'\''; touch MARK; echo '\''')"},
      {".analysis/x$(touch${IFS}MARK)", "'.analysis/x$(touch${IFS}MARK)'"},
      {"w x", "'w x'"},
      {"&amp; <b>", "'&amp; <b>'"},  // no HTML escaping either
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_prompt("x --opt={{v}} y", {{"v", c.value}}),
              std::string("x --opt=") + c.rendered + " y")
        << c.value;
  }
}

// A value is inserted as text and never parsed as a template again, so the tags inside it stay
// literal even though jira is set.
TEST(PromptRender, TagsInsideValuesAreNotExpanded) {
  const Value values = {{"feature", "{{jira}} {{#jira}}x{{/jira}}"}, {"jira", "SECRET-1"}};
  EXPECT_EQ(render_prompt("{{{feature}}}", values), "{{jira}} {{#jira}}x{{/jira}}");
  EXPECT_EQ(render_prompt("{{feature}}", values), "'{{jira}} {{#jira}}x{{/jira}}'");
}

TEST(PromptRender, SetValuesAreGivenInTheirTextForm) {
  struct Case {
    Value value;
    const char* text;
  };
  // true prints as "True". The string "0" counts as set because it is non-empty, and " " is set
  // but quoted because it is a blank.
  const Case cases[] = {
      {Value(3), "3"},   {Value(-12), "-12"}, {Value(true), "True"}, {Value("P2"), "P2"},
      {Value("0"), "0"}, {Value(" "), "' '"}, {Value(2.5), "2.5"},
  };
  for (const auto& c : cases) {
    const Value values = {{"v", c.value}};
    EXPECT_EQ(render_prompt("[{{v}}]", values), std::string("[") + c.text + "]") << c.value.dump();
    EXPECT_EQ(render_prompt("{{#v}}set{{/v}}{{^v}}unset{{/v}}", values), "set") << c.value.dump();
  }
}

TEST(PromptRender, UnsetValuesPrintNothingAndCloseSections) {
  // Null, false, zero, 0.0, the empty string, an empty array and an empty object all count as
  // unset.
  const Value unset_values[] = {Value(),   Value(false),   Value(0),       Value(0.0),
                                Value(""), Value::array(), Value::object()};
  for (const auto& value : unset_values) {
    const Value values = {{"v", value}};
    EXPECT_EQ(render_prompt("[{{v}}]", values), "[]") << value.dump();
    EXPECT_EQ(render_prompt("{{#v}}set{{/v}}{{^v}}unset{{/v}}", values), "unset") << value.dump();
  }
  // A key that is not given at all behaves like an unset one.
  EXPECT_EQ(render_prompt("[{{v}}]{{^v}}unset{{/v}}", Value::object()), "[]unset");
}

// Inside a section, the other values can be used. jira is "" and so unset, which opens its
// inverted section. Section tags that stand alone on a line leave no blank line behind.
TEST(PromptRender, SectionOfASetValueSeesTheOtherValues) {
  const Value values = {{"feature_dir", "specs/001-login"}, {"jira", ""}, {"stage", 2}};
  const std::string tmpl =
      "# Setup\n"
      "{{#feature_dir}}\n"
      "Folder: {{feature_dir}} (stage {{stage}})\n"
      "{{/feature_dir}}\n"
      "{{^jira}}\n"
      "No ticket.\n"
      "{{/jira}}\n";
  EXPECT_EQ(render_prompt(tmpl, values),
            "# Setup\nFolder: specs/001-login (stage 2)\nNo ticket.\n");
}

TEST(PromptRender, TextWithoutTagsAndEmptyTemplatesPassUnchanged) {
  EXPECT_EQ(render_prompt("", Value::object()), "");
  // Single braces are not tags and pass through unchanged.
  const std::string text = "# Title\n\nPlain text with { single } braces and } odd ones.\n";
  EXPECT_EQ(render_prompt(text, Value::object()), text);
}

TEST(PromptRender, MalformedTemplatesRaiseRenderError) {
  for (const char* tmpl :
       {"{{#open}}never closed", "{{/close}}", "{{#a}}{{/b}}", "{{unterminated"}) {
    EXPECT_THROW(render_prompt(tmpl, Value::object()), RenderError) << tmpl;
  }
}

TEST(PromptRender, ValuesMustBeADictionary) {
  EXPECT_THROW(render_prompt("x", Value::array({1})), base::TypeError);
  EXPECT_THROW(render_prompt("x", Value("text")), base::TypeError);
}

TEST(PromptStore, UnknownWorkflowHasNoStagesAndNoFragments) {
  EXPECT_TRUE(get_stage_order("no-such-workflow").empty());
  // With an empty command, the lookup is for "/order", which is not embedded, so the result is
  // empty.
  EXPECT_TRUE(get_stage_order("").empty());
  try {
    get_prompt_fragment("no-such-workflow", "01-initialization");
    FAIL() << "expected FileNotFoundError";
  } catch (const base::FileNotFoundError& e) {
    // The error text must name the workflow/fragment path that was looked for.
    EXPECT_NE(std::string(e.what()).find("no-such-workflow/01-initialization"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace plovet::core::prompts
