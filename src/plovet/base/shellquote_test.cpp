/*
 * Checks the quoting functions two ways: against expected strings for a table of values, and by
 * handing each quoted form to a real sh, which must read it back as one word equal to the
 * original.
 */
#include "plovet/base/shellquote.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/test_support.hpp"

namespace plovet::base {
namespace {

struct QuoteCase {
  std::string value;
  std::string plain;    // shell_quote
  std::string double_;  // shell_quote_double
};

TEST(ShellQuoteTest, QuotesOnlyWhatNeedsIt) {
  // Spaces and semicolons are harmless inside double quotes, while $, ", backslash, backtick, !
  // and line feed force single quotes; é passes shell_quote_double bare but makes shell_quote
  // quote it.
  const QuoteCase cases[] = {
      {"docs/wiki", "docs/wiki", "\"docs/wiki\""},
      {"P1", "P1", "\"P1\""},
      {"a_b-c.d/e:f=g@h%i+j,k", "a_b-c.d/e:f=g@h%i+j,k", "\"a_b-c.d/e:f=g@h%i+j,k\""},
      {"", "''", "\"\""},
      {"two words", "'two words'", "\"two words\""},
      {"2 weeks ago", "'2 weeks ago'", "\"2 weeks ago\""},
      {"it's", "'it'\\''s'", "\"it's\""},
      {"x; rm -rf ~", "'x; rm -rf ~'", "\"x; rm -rf ~\""},
      {"$(touch pwned)", "'$(touch pwned)'", "'$(touch pwned)'"},
      {"say \"hi\"", "'say \"hi\"'", "'say \"hi\"'"},
      {"back\\slash", "'back\\slash'", "'back\\slash'"},
      {"`id`", "'`id`'", "'`id`'"},
      {"wow!", "'wow!'", "'wow!'"},
      {"a\nb", "'a\nb'", "'a\nb'"},
      {"caf\u00e9", "'caf\u00e9'", "\"caf\u00e9\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(shell_quote(c.value), c.plain);
    EXPECT_EQ(shell_quote_double(c.value), c.double_);
  }
}

// What a real shell makes of `word`: the number of words it splits into, "|", the first word.
std::string shell_reading(const plovet::testing::TempDir& dir, const std::string& word) {
  const auto script = dir / "read.sh";
  // set -- reparses the word as the positional parameters, so $# counts the words and $1 is the
  // first; the quoted "two words" prints 1|two words. Each call rewrites the same script, so calls
  // must not overlap.
  plovet::testing::write_file(script, "set -- " + word + "\nprintf '%s|%s' \"$#\" \"$1\"\n");
  FILE* pipe = ::popen(("sh " + script.string()).c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// The quoted forms must read back through a real shell as the one original word.
TEST(ShellQuoteTest, ShellReadsQuotedValuesBackUnchanged) {
  plovet::testing::TempDir dir;
  // Lone quotes, the empty string, a tab, a line feed and a glob exercise word splitting,
  // expansion and pathname matching.
  const std::string values[] = {"plain",     "",     "two words",  "it's",
                                "'",         "''",   "$(echo no)", "say \"hi\" $HOME `id` !x \\n",
                                "tab\there", "a\nb", "*"};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    for (const std::string& word : {shell_quote(value), shell_quote_double(value)})
      EXPECT_EQ(shell_reading(dir, word), "1|" + value) << word;
  }
}

}  // namespace
}  // namespace plovet::base
