#include "plovet/base/unicode_fold.hpp"

#include <gtest/gtest.h>

namespace plovet::base {
namespace {

TEST(StripMarks, FoldsAccentedLettersToTheirBaseLetters) {
  struct Case { const char* text; const char* folded; };
  const Case cases[] = {
      {"\xC3\x9C" "berpr\xC3\xBC" "fung", "Uberprufung"},    // Überprüfung
      {"caf\xC3\xA9 cr\xC3\xA8me", "cafe creme"},            // café crème
      {"e\xCC\x81", "e"},                                    // e + combining acute
      {"\xC3\x85ngstr\xC3\xB6m", "Angstrom"},                // Ångström
      {"stra\xC3\x9F" "e \xC3\xB8", "stra\xC3\x9F" "e \xC3\xB8"},  // ß and ø have no decomposition
      {"plain ASCII 42", "plain ASCII 42"},
      {"", ""},
      {"bad \xFF byte", "bad \xFF byte"},                    // not UTF-8: unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(strip_marks(c.text), c.folded) << c.text;
}

}  // namespace
}  // namespace plovet::base
