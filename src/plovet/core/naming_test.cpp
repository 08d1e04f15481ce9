#include "plovet/core/naming.hpp"

#include <gtest/gtest.h>

#include "plovet/base/errors.hpp"

namespace plovet::core::naming {
namespace {

using Words = std::vector<std::string>;

struct SplitCase {
  std::string name;
  Words words;
};

TEST(NamingSplitTest, WordsOfNames) {
  const SplitCase cases[] = {
      {"UserService", {"User", "Service"}},
      {"IUserRepository", {"I", "User", "Repository"}},
      {"JSONParser", {"JSON", "Parser"}},
      {"userAccountDTO", {"user", "Account", "DTO"}},
      {"getJSONResponseCode", {"get", "JSON", "Response", "Code"}},
      {"XMLDocumentReader", {"XML", "Document", "Reader"}},
      {"IOError", {"IO", "Error"}},
      {"OAuth2Client", {"O", "Auth", "2", "Client"}},
      {"Base64Encoder", {"Base", "64", "Encoder"}},
      {"3DModel", {"3", "D", "Model"}},
      {"PDFs", {"PD", "Fs"}},
      {"aB", {"a", "B"}},
      {"user_account_id", {"user", "account", "id"}},
      {"SQL_Query", {"Query"}},
      {"MAX_VALUE", {"VALUE"}},
      {"CONSTANT", {"CONSTANT"}},
      {"Map.Entry", {"Map", "Entry"}},
      {"", {}},
      {"___", {}},
      {"A-B C$D,E", {"A", "B", "C", "D", "E"}},
      // Unicode: only ASCII letters and decimal digits form words; a letter outside A-Z/a-z, a
      // number that is not a decimal digit and "_" are word characters that block an upper-case
      // run; marks and connector punctuation other than "_" are non-word characters.
      {"AB\u00e9", {}},
      {"AB\u0663x", {"AB", "\u0663", "x"}},
      {"ABC\u00b2", {}},
      {"AB\u2160", {}},
      {"\u00dcber", {"ber"}},
      {"X\u0661\u0662Y", {"X", "\u0661\u0662", "Y"}},
      {"Caf\u00e9Bar", {"Caf", "Bar"}},
      {"AB\u203fx", {"AB", "x"}},
      {"AB\u0301", {"AB"}},
      // Invalid UTF-8 never joins a word and never stops the split.
      {std::string("Ab\xff"
                   "Cd"),
       {"Ab", "Cd"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_words(c.name), c.words);
  }
}

constexpr NamingLimits kCensusLike{.min_occurrences = 2,
                                   .min_length = 3,
                                   .max_length = 20,
                                   .max_prefix_length = 20,
                                   .suffix_counts_size = 20,
                                   .prefix_counts_size = 10};
constexpr NamingLimits kUnboundedPrefix{.min_occurrences = 2,
                                        .min_length = 3,
                                        .max_length = 20,
                                        .max_prefix_length = std::nullopt,
                                        .suffix_counts_size = 3,
                                        .prefix_counts_size = 1};

TEST(NamingAffixTest, PrefixUpperBoundIsOptional) {
  const std::string long_word = "A" + std::string(24, 'b');  // 25 letters
  EXPECT_EQ(prefix_word(long_word + "Foo", kCensusLike), std::nullopt);
  EXPECT_EQ(prefix_word(long_word + "Foo", kUnboundedPrefix), long_word);
  // The other rules stay: single upper-case letter, never two characters, at least three.
  EXPECT_EQ(prefix_word("IFoo", kUnboundedPrefix), "I");
  EXPECT_EQ(prefix_word("aValue", kUnboundedPrefix), std::nullopt);
  EXPECT_EQ(prefix_word("IOError", kUnboundedPrefix), std::nullopt);
  EXPECT_EQ(prefix_word("Foo", kUnboundedPrefix), std::nullopt);
  // Suffix lengths are counted in code points: three Arabic-Indic digits are three characters.
  EXPECT_EQ(suffix_word("Foo\u0661\u0662\u0663", kCensusLike), "\u0661\u0662\u0663");
  EXPECT_EQ(suffix_word("Foo\u0661\u0662", kCensusLike), std::nullopt);
}

TEST(NamingPatternsTest, CountsObjectsFollowTheLimits) {
  Value symbols = Value::array();
  for (const char* name : {"AaaOne", "BbbTwo", "CccThree", "AaaTwo", "DddFour", "AaaTwo"})
    symbols.push_back({{"name", name}});
  const Value patterns = component_patterns(symbols, kUnboundedPrefix);
  EXPECT_EQ(patterns.dump(),
            R"({"suffixes":["Two"],"prefixes":["Aaa"],"suffix_counts":{"Two":3,"One":1,)"
            R"("Three":1},"prefix_counts":{"Aaa":3},"total_analyzed":6})");
}

TEST(NamingPatternsTest, RejectsWhatIsNotAListOfRecords) {
  EXPECT_THROW(component_patterns(Value::object(), kCensusLike), base::TypeError);
  EXPECT_THROW(component_patterns(Value::array({"UserService"}), kCensusLike), base::TypeError);
}

}  // namespace
}  // namespace plovet::core::naming
