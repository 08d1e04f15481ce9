#include "plovet/base/unicode_fold.hpp"

#include <gtest/gtest.h>

namespace plovet::base {
namespace {

TEST(StripMarks, FoldsAccentedLettersToTheirBaseLetters) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"\u00dcberpr\u00fcfung", "Uberprufung"},
      {"caf\u00e9 cr\u00e8me", "cafe creme"},
      {"e\u0301", "e"},  // e and a combining acute accent
      {"\u00c5ngstr\u00f6m", "Angstrom"},
      {"stra\u00dfe \u00f8", "stra\u00dfe \u00f8"},  // no decomposition: kept
      {"plain ASCII 42", "plain ASCII 42"},
      {"", ""},
      {"bad \xFF byte", "bad \xFF byte"},  // not UTF-8: unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(strip_marks(c.text), c.folded) << c.text;
}

}  // namespace
}  // namespace plovet::base
