// Identifiers in source text: counts, whole words, checks.

#include "talmeq_ostrel/text/tokens.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::tokens {
namespace {

TEST(Tokens, IdentifiersAndTheirCounts) {
  using Counts = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(count_identifiers("def helper(x):\n    return helper(x) + 0x1F + 3y  # helper\n"),
            (Counts{{"def", 1}, {"helper", 3}, {"return", 1}, {"x", 2}}));
  EXPECT_EQ(count_identifiers("naïve = $el.naïve_2"),
            (Counts{{"el", 1}, {"naïve", 1}, {"naïve_2", 1}}));
  EXPECT_EQ(count_identifiers(""), Counts{});
}

// A text handed over in pieces of any size is counted as the whole text is, identifiers cut by
// the end of a piece included.
TEST(Tokens, PiecesCountAsTheWholeText) {
  const std::string text = "def helper(x):\n    return helper(x) + 0x1F + 3y  # naïve_helper\n";
  for (size_t size = 1; size <= text.size(); ++size) {
    PieceCounter counter;
    for (size_t at = 0; at < text.size(); at += size)
      counter.add(std::string_view(text).substr(at, size));
    EXPECT_EQ(counter.finish(), count_identifiers(text)) << "pieces of " << size;
  }
  EXPECT_EQ(PieceCounter().finish(), count_identifiers(""));
}

TEST(Tokens, WholeWordsOnly) {
  EXPECT_EQ(word_positions("price(prices, price_x, x.price) price", "price"),
            (std::vector<size_t>{0, 25, 32}));
  EXPECT_EQ(word_positions("abc", ""), std::vector<size_t>{});
  EXPECT_TRUE(called_at("total (x)", 5));
  EXPECT_TRUE(called_at("total(x)", 5));
  EXPECT_FALSE(called_at("total = 1", 5));
  EXPECT_FALSE(called_at("total", 5));
}

TEST(Tokens, IdentifierChecksAndEdges) {
  for (const char* yes : {"a", "_x", "Foo2", "naïve"}) EXPECT_TRUE(is_identifier(yes)) << yes;
  for (const char* no : {"", "2x", "a.b", "~Foo", "operator==", "a b"})
    EXPECT_FALSE(is_identifier(no)) << no;
  EXPECT_EQ(leading_identifier("Users : Base"), "Users");
  EXPECT_EQ(leading_identifier("(x"), "");
  EXPECT_EQ(trailing_identifier("public String list"), "list");
  EXPECT_EQ(trailing_identifier("x = 12"), "");
}

}  // namespace
}  // namespace talmeq_ostrel::tokens
