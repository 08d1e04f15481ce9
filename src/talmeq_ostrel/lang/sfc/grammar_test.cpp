#include "talmeq_ostrel/lang/sfc/grammar.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "talmeq_ostrel/lang/typescript/grammar.hpp"

namespace talmeq_ostrel::lang::sfc {
namespace {

// The script blocks found, each as its grammar ("ts" or "tsx") and its text.
std::vector<std::string> blocks_of(std::string_view text) {
  std::vector<std::string> out;
  for (const GrammarBlock& b : script_blocks(text))
    out.push_back(std::string(b.grammar == &typescript::TSX_GRAMMAR ? "tsx" : "ts") + ":" +
                  std::string(text.substr(b.begin, b.end - b.begin)));
  return out;
}

TEST(SfcScriptBlocks, EachScriptBlockWithTheGrammarOfItsLang) {
  struct Case {
    const char* text;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      {"<template><a/></template>\n<script setup lang=\"ts\">let a = 1</script>", {"ts:let a = 1"}},
      {"<script>a()</script><script lang='tsx' setup>b()</script>", {"ts:a()", "tsx:b()"}},
      {"<script lang=jsx>c()</script>", {"tsx:c()"}},
      {"<script data-x=\"a>b\">d()</script>", {"ts:d()"}},
      // Not read: another language, a comment, a tag that only begins with "script".
      {"<script lang=\"coffee\">x = 1</script>", {}},
      {"<!-- <script>old()</script> --><script>now()</script>", {"ts:now()"}},
      {"<scripts>no()</scripts>", {}},
      // A block left open runs to the end of the text.
      {"<script>open()", {"ts:open()"}},
  };
  for (const auto& c : cases) EXPECT_EQ(blocks_of(c.text), c.blocks) << c.text;
}

// A template's own directives name the script's `v`-prefixed variables; Vue's built-in ones, a
// `v-` inside a word and a name that ends in `-` name none.
TEST(SfcDirectives, EachLocalDirectiveNamesItsVariable) {
  const std::string_view text =
      "<template>\n"
      "  <button v-auto-focus type=\"button\" v-if=\"open\" v-model=\"x\">\n"
      "  <input v-focus2:arg.mod=\"y\" v-tooltip />\n"
      "  <div class=\"nav-v-bar\" v-else-if=\"z\" v-on:click=\"go\" v-for=\"i in n\">\n"
      "  <span title=\"a-v-b\" v-trail->\n"
      "</template>\n";
  EXPECT_EQ(directive_uses(text), (std::vector<std::string>{"vAutoFocus", "vFocus2", "vTooltip"}));
}

}  // namespace
}  // namespace talmeq_ostrel::lang::sfc
