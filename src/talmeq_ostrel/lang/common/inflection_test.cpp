// The English inflector shared by Rails' and Laravel's rules: regular and irregular words, words
// without a plural, and names of several parts.

#include "talmeq_ostrel/lang/common/inflection.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::lang::inflection {
namespace {

TEST(Inflection, SingularAndPluralAsTheFrameworksGiveThem) {
  struct Case {
    const char* one;
    const char* many;
  } cases[] = {
      {"account", "accounts"},
      {"entry", "entries"},
      {"shelf", "shelves"},
      {"wolf", "wolves"},
      {"knife", "knives"},
      {"hero", "heroes"},
      {"potato", "potatoes"},
      {"series", "series"},
      {"person", "people"},
      {"child", "children"},
      {"address", "addresses"},
      {"box", "boxes"},
      {"match", "matches"},
      {"wish", "wishes"},
      {"status", "statuses"},
      {"alias", "aliases"},
      {"bus", "buses"},
      {"quiz", "quizzes"},
      {"analysis", "analyses"},
      {"datum", "data"},
      {"medium", "media"},
      {"matrix", "matrices"},
      {"index", "indices"},
      {"mouse", "mice"},
      {"ox", "oxen"},
      {"day", "days"},
      {"movie", "movies"},
      {"archive", "archives"},
      {"family_member", "family_members"},
      {"playlist-folder", "playlist-folders"},
      {"sales_person", "sales_people"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(singular(c.many), c.one) << c.many;
    EXPECT_EQ(plural(c.one), c.many) << c.one;
    EXPECT_EQ(singular(c.one), c.one) << c.one;  // a singular stays one
  }
  // Only one way: the plural both frameworks give is "viri", the singular of either is "virus".
  EXPECT_EQ(singular("viruses"), "virus");
  EXPECT_EQ(singular("viri"), "virus");
  EXPECT_EQ(singular("virus"), "virus");
  EXPECT_EQ(plural("preferences"), "preferences");
  EXPECT_EQ(singular("categories"), "category");
  EXPECT_EQ(singular("databases"), "database");
}

}  // namespace
}  // namespace talmeq_ostrel::lang::inflection
