// TypeScript path aliases: tsconfig files read as written, and imports resolved through them.

#include "talmeq_ostrel/lang/typescript/tsconfig.hpp"

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"
#include "support/test_support.hpp"

namespace talmeq_ostrel::tsconfig {
namespace {

using V = std::vector<std::string>;

TEST(TsConfig, CommentsAndTrailingCommasAreDropped) {
  EXPECT_EQ(parse_jsonc("{\"a\": \"//x/*\", // c\n/* d */\"b\": [1, 2,],\n}"),
            plovet::base::Value::parse("{\"a\": \"//x/*\", \n\"b\": [1, 2]\n}"));
}

TEST(TsConfig, OnlyCommasBeforeAClosingBracketGo) {
  struct Case {
    const char* text;
    const char* kept;
  };
  for (const Case& c : std::vector<Case>{
           {"[1, 2,]", "[1, 2]"},
           {"{\"a\": 1 , \n }", "{\"a\": 1  \n }"},
           {"[1, // last\n]", "[1 // last\n]"},
           {"[1, /* x, */ ]", "[1 /* x, */ ]"},
           {"[\",]\", \"a,}\"]", "[\",]\", \"a,}\"]"},
           {"[\"q\\\",\",]", "[\"q\\\",\"]"},
           {"{\"a\": [1, 2], \"b\": 3}", "{\"a\": [1, 2], \"b\": 3}"},
       })
    EXPECT_EQ(drop_trailing_commas(c.text), c.kept) << c.text;
  EXPECT_TRUE(parse_jsonc("{\"a\": 1,, }").is_discarded());
  EXPECT_TRUE(parse_jsonc("{\"a\": /* open").is_discarded());
}

// base.json sets the paths, a second base in the list overrides baseUrl, the file itself adds
// nothing; a list entry naming a package is passed over.
TEST(TsConfig, ExtendsMayListSeveralFilesTheLaterWinning) {
  plovet::testing::TempDir dir;
  plovet::testing::write_file(dir.path() / "configs/base.json",
                              "{\n  // shared\n  \"compilerOptions\": {\n    \"baseUrl\": \"..\",\n"
                              "    \"paths\": {\"@/*\": [\"./web/src/*\",],},\n  },\n}\n");
  plovet::testing::write_file(dir.path() / "configs/strict.json",
                              "{\"compilerOptions\": {\"baseUrl\": \"../web\"}}");
  plovet::testing::write_file(
      dir.path() / "web/tsconfig.json",
      "{\"extends\": [\"@tsconfig/node20\", \"../configs/base\", \"../configs/strict.json\"],\n"
      " /* nothing of its own */ \"include\": [\"src\"],}");
  Aliases aliases = Aliases::read(dir.path(), {"configs/base.json", "configs/strict.json",
                                               "web/tsconfig.json", "web/src/a.ts"});
  EXPECT_EQ(aliases.candidates("web/src/a.ts", "@/lib/x"), (V{"web/src/lib/x", "web/@/lib/x"}));
  EXPECT_EQ(aliases.candidates("web/src/a.ts", "util"), V{"web/util"});
  EXPECT_TRUE(aliases.maps("web/src/a.ts", "@/y"));
}

// A config that lists itself many times as a base: the reads are bounded over the whole chain (a
// list of 40 at each of eight levels would otherwise never end), and its own options still hold.
TEST(TsConfig, ExtendsListingItselfIsReadABoundedNumberOfTimes) {
  plovet::testing::TempDir dir;
  std::string list;
  for (int i = 0; i < 40; ++i) list += std::string(i ? ", " : "") + "\"./tsconfig.json\"";
  plovet::testing::write_file(
      dir.path() / "tsconfig.json",
      "{\"extends\": [" + list + "], \"compilerOptions\": {\"paths\": {\"~/*\": [\"./src/*\"]}}}");
  Aliases aliases = Aliases::read(dir.path(), {"tsconfig.json", "src/a.ts"});
  EXPECT_TRUE(aliases.maps("src/a.ts", "~/b"));
}

TEST(TsConfig, ImportsResolveThroughTheNearestConfig) {
  plovet::testing::IndexedRepo repo(plovet::testing::alias_repo());
  auto imports = [&](const char* path) {
    auto answer = repo.query("get-file-imports", {{"path", path}});
    V out;
    for (const auto& i : answer["imports"])
      out.push_back(i["module"].get<std::string>() + " -> " +
                    (i["resolved"].is_null() ? "-" : i["resolved"].get<std::string>()));
    return out;
  };
  EXPECT_EQ(imports("frontend/src/App.tsx"),
            (V{"@/components/Button -> frontend/src/components/Button.tsx",
               "~lib -> frontend/src/lib/index.ts", "@/hooks -> frontend/src/hooks/index.ts",
               "react -> -"}));
  EXPECT_EQ(imports("other/x.ts"), V{"@/components/Button -> -"});
  // An alias whose file is missing names no package.
  auto missing = repo.query("get-file-imports", {{"path", "frontend/src/Broken.ts"}});
  EXPECT_EQ(missing["imports"][0]["external"], false);
  EXPECT_EQ(repo.query("get-file-imports", {{"path", "other/x.ts"}})["imports"][0]["external"],
            true);
  auto tests = repo.query("get-tests-for", {{"path", "frontend/src/App.tsx"}})["tests"];
  ASSERT_EQ(tests.size(), 1U);
  EXPECT_EQ(tests[0]["path"], "frontend/tests/smoke.test.tsx");
}

}  // namespace
}  // namespace talmeq_ostrel::tsconfig
