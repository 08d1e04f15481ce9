// What the index says of the languages it cannot read for symbols: index-status's coverage and
// health, and the notes of the answers that an empty list would otherwise mislead.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"
#include "support/ostrel_tools.hpp"
#include "talmeq_ostrel/lang/languages.hpp"

namespace talmeq_ostrel::tools {
namespace {

using Value = engine::Value;

// Groovy: a programming language of the table that no reader of symbols covers. Its files are
// listed and their identifiers counted, but none of their symbols is known.
constexpr const char* kUnread = "groovy";

// A Python service with a function nothing calls, and a Groovy file that defines a class of its
// own and uses the service.
plovet::testing::RepoFiles mixed_repo() {
  return {
      {"app/service.py",
       "class UserService:\n    def handle(self):\n        return 1\n\n\n"
       "def orphan():\n    return 2\n"},
      {"app/Widget.groovy",
       "class Widget {\n  def render() {\n    new UserService().handle()\n  }\n}\n"},
  };
}

class UnreadLanguage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const languages::Language* row = languages::find(kUnread);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(languages::reader_of(*row), languages::Reader::none)
        << kUnread << " has a reader now: pick a language without one for these tests";
    mixed_ = new plovet::testing::IndexedRepo(mixed_repo());
    read_ = new plovet::testing::IndexedRepo({mixed_repo().front()});
  }
  static void TearDownTestSuite() {
    delete mixed_;
    delete read_;
    mixed_ = read_ = nullptr;
  }
  static inline plovet::testing::IndexedRepo* mixed_ = nullptr;  // Python and Groovy
  static inline plovet::testing::IndexedRepo* read_ = nullptr;   // Python alone
};

TEST_F(UnreadLanguage, IndexStatusGivesEachLanguagesCoverageAndIsPartialWhileOneIsUnread) {
  Value status = mixed_->query("index-status");
  EXPECT_EQ(status["health"], "partial");
  EXPECT_EQ(status["symbol_extraction"], "partial");
  EXPECT_EQ(status["unread_languages"], Value::array({kUnread}));
  EXPECT_NE(status["health_reason"].get<std::string>().find(kUnread), std::string::npos);
  EXPECT_EQ(status["coverage"]["python"],
            (Value{{"files", 1}, {"files_with_symbols", 1}, {"reader", "ctags"}}));
  EXPECT_EQ(status["coverage"][kUnread],
            (Value{{"files", 1}, {"files_with_symbols", 0}, {"reader", "none"}}));
  for (const char* member : {"status", "files_indexed", "symbols_indexed", "languages"})
    EXPECT_TRUE(status.contains(member)) << member;

  Value healthy = read_->query("index-status");
  EXPECT_EQ(healthy["health"], "healthy");
  EXPECT_EQ(healthy["symbol_extraction"], "ok");
  EXPECT_EQ(healthy["unread_languages"], Value::array());
  EXPECT_FALSE(healthy.contains("health_reason"));
  EXPECT_EQ(healthy["coverage"].size(), 1u);
}

// A ctags that fails says more of the index than a language without a reader: "degraded" wins.
TEST_F(UnreadLanguage, AFailingCtagsWinsOverAnUnreadLanguage) {
  plovet::testing::TempDir repo, bin;
  plovet::testing::make_repo(repo.path(), mixed_repo());
  plovet::testing::write_file(bin.path() / "ctags", "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions(bin.path() / "ctags", std::filesystem::perms::owner_all);
  plovet::testing::EnvGuard path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
  indexer::refresh_locked(repo.path());
  Value status = plovet::testing::call_tool(repo.path(), "index-status");
  EXPECT_EQ(status["health"], "degraded");
  EXPECT_NE(status["symbol_extraction"], "partial");
  EXPECT_EQ(status["health_reason"].get<std::string>().find(kUnread), std::string::npos);
  EXPECT_EQ(status["unread_languages"], Value::array({kUnread}));
}

// Each name-based answer that the unread file could change carries a note, and the same question
// in a repository without such files none.
TEST_F(UnreadLanguage, AnswersThatCannotSeeTheUnreadFilesSaySo) {
  struct Case {
    const char* tool;
    Value args;
    const char* empty_list;  // a list the answer holds, empty for want of the file's symbols
  };
  const Case cases[] = {
      {"get-file-symbols", {{"path", "app/Widget.groovy"}}, "symbols"},
      {"search-symbols", {{"query", "Widget"}}, "symbols"},
      {"get-type-hierarchy", {{"fqn", "Widget"}}, "descendants"},
      {"analyze-impact", {{"fqn", "Widget"}}, "affected_files"},
      {"get-callers", {{"fqn", "render"}}, nullptr},  // its definition reads as a call
      {"get-references", {{"fqn", "Widget"}}, nullptr},
      {"get-dead-code", Value::object(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    Value answer = mixed_->query(c.tool, c.args);
    ASSERT_TRUE(answer.contains("note")) << answer.dump();
    EXPECT_NE(answer["note"].get<std::string>().find(kUnread), std::string::npos);
    if (c.empty_list) {
      EXPECT_EQ(answer[c.empty_list], Value::array());
    }
    if (std::string(c.tool) != "get-file-symbols") {
      EXPECT_EQ(answer["unread_languages"], Value::array({kUnread}));
    }
  }
  EXPECT_EQ(mixed_->query("analyze-impact", {{"fqn", "Widget"}})["risk"], "unknown");
  // What the index does read is answered as before.
  Value dead = mixed_->query("get-dead-code");
  EXPECT_EQ(plovet::testing::IndexedRepo::column(dead["symbols"], "name"),
            std::vector<std::string>{"orphan"});

  for (const Case& c : cases) {
    if (std::string(c.tool) == "get-file-symbols") continue;
    SCOPED_TRACE(std::string(c.tool) + " without unread files");
    Value answer = read_->query(c.tool, c.args);
    EXPECT_FALSE(answer.contains("note")) << answer.dump();
    EXPECT_FALSE(answer.contains("unread_languages"));
  }
  EXPECT_EQ(read_->query("analyze-impact", {{"fqn", "Widget"}})["risk"], "low");
}

// Calls found in a file without a reader have no function around them the index knows.
TEST_F(UnreadLanguage, CallersInAnUnreadFileAreNamedByTheirFileAndSaySo) {
  Value answer = mixed_->query("get-callers", {{"fqn", "app.service.UserService.handle"}});
  ASSERT_EQ(answer["callers"].size(), 1u);
  EXPECT_EQ(answer["callers"][0]["file"], "app/Widget.groovy");
  EXPECT_EQ(answer["callers"][0]["name"], "<module>");
  EXPECT_NE(answer["note"].get<std::string>().find("<module>"), std::string::npos);
  EXPECT_FALSE(answer.contains("unread_languages"));  // the target itself is defined
}

}  // namespace
}  // namespace talmeq_ostrel::tools
