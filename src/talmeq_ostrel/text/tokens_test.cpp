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

// Ruby's dialect: "?", "!" and "=" end a name where they begin no operator, and "=" only where
// a setter is named; such names and names after "." are called without parentheses.
TEST(Tokens, NamesWithSuffixes) {
  using Counts = std::vector<std::pair<std::string, int>>;
  const Dialect ruby{"?!=", true};
  EXPECT_EQ(
      count_identifiers("a.linked? && b!=c; save!\nx.label = 1; x.y == 2; def n=(v); z=1", ruby),
      (Counts{{"a", 1},
              {"b", 1},
              {"c", 1},
              {"def", 1},
              {"label=", 1},
              {"linked?", 1},
              {"n=", 1},
              {"save!", 1},
              {"v", 1},
              {"x", 2},
              {"y", 1},
              {"z", 1}}));
  const std::string_view line = "if a.linked? then linked(:linked?) end; a.label = linked!";
  EXPECT_EQ(word_positions(line, "linked?", ruby), (std::vector<size_t>{5, 26}));
  EXPECT_EQ(word_positions(line, "linked", ruby), (std::vector<size_t>{18}));
  EXPECT_EQ(word_positions(line, "label=", ruby), (std::vector<size_t>{42}));
  EXPECT_TRUE(called(line, 5, "linked?", ruby));
  EXPECT_FALSE(called(line, 26, "linked?", ruby));
  EXPECT_TRUE(called(line, 42, "label=", ruby));
  EXPECT_FALSE(called("a.linked", 2, "linked", PLAIN));
  EXPECT_TRUE(is_name("linked?", ruby));
  EXPECT_FALSE(is_name("linked?", PLAIN));
}

// Go's calls and composite literals may give type arguments first: `f[int64](x)`, `T[N]{}`; an
// index expression before a block (`if m[k] {`) is none.
TEST(Tokens, CallsWithTypeArguments) {
  const Dialect go{.type_arguments = true};
  struct Case {
    std::string_view line;
    size_t at;
    std::string_view name;
    bool is_call;
  };
  for (const Case& c : {Case{"_ = f[int64](x)", 4, "f", true}, Case{"v := T[N]{}", 5, "T", true},
                        Case{"v := Pair[K, map[K]V](a)", 5, "Pair", true},
                        Case{"if m[k] {", 3, "m", false}, Case{"x := f[2]", 5, "f", false}}) {
    EXPECT_EQ(called(c.line, c.at, c.name, go), c.is_call) << c.line;
    EXPECT_FALSE(called(c.line, c.at, c.name, PLAIN)) << c.line;
  }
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
