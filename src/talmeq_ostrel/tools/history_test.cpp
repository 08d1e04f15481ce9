// get-hotspots reads git's history: a tree without history has no hotspots, and a history git
// cannot read fails the query with git's own words rather than answering none.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/ostrel_tools.hpp"
#include "support/test_support.hpp"
#include "talmeq_ostrel/index/indexer.hpp"

namespace talmeq_ostrel::tools {
namespace {

namespace fs = std::filesystem;
using plovet::testing::call_tool;
using plovet::testing::git;
using plovet::testing::write_file;
using ::testing::HasSubstr;

// A repository with two commits of app.py, the second one now.
void write_history(const fs::path& dir) {
  plovet::testing::init_repo(dir, "main", false);
  write_file(dir / "app.py", "def run():\n    return 1\n");
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-q", "-m", "first"});
  write_file(dir / "app.py", "def run():\n    return 2\n");
  git(dir, {"commit", "-q", "-a", "-m", "second"});
}

TEST(Hotspots, ATreeWithoutHistoryHasNone) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"not a repository", [](const fs::path&) {}},
      {"no commit yet", [](const fs::path& d) { plovet::testing::init_repo(d, "main", false); }},
  };
  for (const auto& c : cases) {
    plovet::testing::TempDir dir;
    c.make(dir.path());
    write_file(dir.path() / "app.py", "def run():\n    return 1\n");
    indexer::refresh_locked(dir.path());
    engine::Value answer = call_tool(dir.path(), "get-hotspots");
    EXPECT_EQ(answer["hotspots"], engine::Value::array()) << c.name;
    EXPECT_EQ(answer["total_count"], 0) << c.name;
  }
}

// A window that holds no commit of a history that has some says so, with the days the history
// spans; a window with commits, and a tree without history, carry no such note.
TEST(Hotspots, AnEmptyWindowOfAHistoryNamesTheDaysItHolds) {
  plovet::testing::TempDir old_history;
  {
    plovet::testing::EnvGuard author("GIT_AUTHOR_DATE", "2020-01-02T10:00:00Z");
    plovet::testing::EnvGuard committer("GIT_COMMITTER_DATE", "2020-01-02T10:00:00Z");
    write_history(old_history.path());
  }
  indexer::refresh_locked(old_history.path());
  engine::Value answer = call_tool(old_history.path(), "get-hotspots");
  EXPECT_EQ(answer["hotspots"], engine::Value::array());
  EXPECT_THAT(answer.value("note", ""),
              HasSubstr("No commit in the window --since=30d; the history holds commits from "
                        "2020-01-02 to 2020-01-02"));
  EXPECT_FALSE(call_tool(old_history.path(), "get-hotspots", {{"since", "20y"}}).contains("note"));

  plovet::testing::TempDir recent;
  write_history(recent.path());
  indexer::refresh_locked(recent.path());
  EXPECT_FALSE(call_tool(recent.path(), "get-hotspots").contains("note"));
}

// A missing object (as in a partial clone) makes `git log --numstat` end with status 128.
TEST(Hotspots, AHistoryGitCannotReadFailsTheQueryWithGitsMessage) {
  plovet::testing::TempDir dir;
  write_history(dir.path());
  std::string blob = git(dir.path(), {"rev-parse", "HEAD~1:app.py"});
  blob.pop_back();  // the newline
  fs::remove(dir.path() / ".git/objects" / blob.substr(0, 2) / blob.substr(2));
  indexer::refresh_locked(dir.path());
  for (const char* group_by : {"file", "component"}) {
    try {
      call_tool(dir.path(), "get-hotspots", {{"group_by", group_by}});
      ADD_FAILURE() << group_by << ": no failure";
    } catch (const engine::ToolError& e) {
      EXPECT_THAT(e.what(), HasSubstr("git log failed: fatal: unable to read " + blob));
    }
  }
}

}  // namespace
}  // namespace talmeq_ostrel::tools
