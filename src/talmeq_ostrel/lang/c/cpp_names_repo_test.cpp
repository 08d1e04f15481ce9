// C++ qualified names on a small program: stored as C++ writes them (`app::Engine::start`), and
// found by the tools taking --fqn in that form, with a leading "::", or with "." for "::".

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::lang::c {
namespace {

using plovet::testing::IndexedRepo;
using V = std::vector<std::string>;

plovet::testing::RepoFiles engine_repo() {
  return {
      {"src/engine.hpp",
       "namespace app {\nclass Runner {\n public:\n  virtual void run();\n};\n\n"
       "class Engine : public Runner {\n public:\n  void start();\n};\n}  // namespace app\n"},
      {"src/engine.cpp",
       "#include \"engine.hpp\"\n\nnamespace app {\nvoid Engine::start() { run(); }\n}\n"},
      {"src/main.cpp",
       "#include \"engine.hpp\"\n\nint main() {\n  app::Engine engine;\n  engine.start();\n"
       "  return 0;\n}\n"},
  };
}

TEST(CppNames, AreStoredAsCppWritesThemAndFoundInEitherForm) {
  IndexedRepo repo(engine_repo());
  auto symbols = repo.query("search-symbols", {{"query", "start"}});
  // Its definition and its declaration in the header.
  EXPECT_EQ(IndexedRepo::column(symbols["symbols"], "fqn"),
            (V{"app::Engine::start", "app::Engine::start"}));
  EXPECT_EQ(IndexedRepo::column(symbols["symbols"], "kind"), (V{"method", "prototype"}));

  for (const char* asked : {"app::Engine", "::app::Engine", "app.Engine"}) {
    auto answer = repo.query("get-type-hierarchy", {{"fqn", asked}});
    ASSERT_EQ(answer["found"], true) << asked;
    EXPECT_EQ(answer["type"]["fqn"], "app::Engine") << asked;
    EXPECT_EQ(IndexedRepo::column(answer["ancestors"], "fqn"), (V{"app::Runner"})) << asked;
  }
  EXPECT_EQ(repo.related("app.Runner", "descendants"), (V{"app::Engine"}));

  // Each spelling gives the answer of the stored form (but for the name asked).
  auto answer_to = [&](const char* tool, const char* asked) {
    auto answer = repo.query(tool, {{"fqn", asked}});
    answer.erase("target");
    return answer;
  };
  auto impact = answer_to("analyze-impact", "app::Engine::start");
  EXPECT_EQ(impact["found"], true);
  EXPECT_EQ(impact["direct"].size(), 1u);  // main's call; the declaration is none
  for (const char* asked : {"app.Engine.start", "app::Engine.start", "::app::Engine::start"}) {
    EXPECT_EQ(answer_to("analyze-impact", asked), impact) << asked;
    EXPECT_EQ(answer_to("get-callers", asked), answer_to("get-callers", "app::Engine::start"))
        << asked;
  }
  // Another name is not found in either form.
  EXPECT_EQ(repo.query("get-type-hierarchy", {{"fqn", "app.Motor"}})["found"], false);
  EXPECT_EQ(repo.query("analyze-impact", {{"fqn", "other.Engine.start"}})["found"], false);
}

}  // namespace
}  // namespace talmeq_ostrel::lang::c
