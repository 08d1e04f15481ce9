// TypeScript path aliases: tsconfig files read as written, and imports resolved through them.

#include "talmeq_ostrel/lang/typescript/tsconfig.hpp"

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::tsconfig {
namespace {

using V = std::vector<std::string>;

TEST(TsConfig, CommentsAndTrailingCommasAreDropped) {
  EXPECT_EQ(strip_jsonc("{\"a\": \"//x/*\", // c\n/* d */\"b\": [1, 2,],\n}"),
            "{\"a\": \"//x/*\", \n\"b\": [1, 2]\n}");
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
