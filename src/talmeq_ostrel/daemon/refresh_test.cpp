// The daemon's answers while and after its index changes under it: a running daemon started
// through the built executable (or served by a thread of the test, where the test needs other
// settings), asked with the system's own client.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "fakes/slow_ctags.hpp"
#include "plovet/core/toolwire.hpp"
#include "support/daemon_thread.hpp"
#include "support/ostrel_fixture.hpp"
#include "talmeq_ostrel/index/indexer.hpp"

namespace talmeq_ostrel {
namespace {

namespace fs = std::filesystem;
namespace wire = plovet::core::toolwire;
using namespace std::chrono_literals;
using plovet::base::Value;
using plovet::testing::TempDir;

// Asks `query` until `done` holds for the answer (a minute at most); the last answer.
template <typename Done>
Value ask_until(wire::Toolwire& client, const std::string& tool, const Value& args, Done done) {
  Value answer;
  for (int i = 0; i < 600; ++i) {
    answer = client.call_tool(tool, args);
    if (done(answer)) break;
    std::this_thread::sleep_for(100ms);
  }
  return answer;
}

TEST(DaemonRefresh, AnswersFromANewIndexOnceTheOldOneWasRemoved) {
  TempDir dir;
  plovet::testing::make_ostrel_fixture(dir.path());
  plovet::testing::RunningDaemon daemon(dir.path());
  wire::Toolwire client(dir.path());
  const Value query = {{"query", "brand_new_function"}};
  EXPECT_EQ(client.call_tool("search_symbols", query)["total_count"], 0);

  // The index folder goes away under the daemon, and a file with a new function comes.
  fs::remove_all(dir / ".talmeq-ostrel");
  plovet::testing::write_file(dir / "src/app/fresh.py", "def brand_new_function():\n    pass\n");
  Value found = ask_until(client, "search_symbols", query,
                          [](const Value& a) { return a["total_count"] == 1; });
  EXPECT_EQ(found["total_count"], 1) << found.dump();
  Value status = client.call_tool("index_status");
  EXPECT_EQ(status["status"], "ready");
  EXPECT_EQ(status["files_indexed"], plovet::testing::ostrel_fixture_files().size() + 1);
}

TEST(DaemonRefresh, KeepsAcceptingAndAnsweringFromTheCurrentIndexDuringALongRefresh) {
  TempDir dir;
  plovet::testing::init_repo(dir.path());
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i)
    plovet::testing::write_file(dir / ("m" + std::to_string(i) + ".py"), "def f():\n    pass\n");
  plovet::testing::SlowCtags ctags(4);
  plovet::testing::EnvGuard path("PATH", ctags.dir().string() + ":" + std::getenv("PATH"));
  plovet::testing::RunningDaemon daemon(dir.path());
  ctags.open_gate();
  for (int i = 0; i < kFiles; ++i)
    plovet::testing::write_file(dir / ("m" + std::to_string(i) + ".py"), "def g():\n    pass\n");
  ASSERT_TRUE(ctags.wait_started());

  // Clients at once, each with several queries, while ctags is still busy.
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  std::vector<std::string> failures(16);
  for (std::size_t t = 0; t < failures.size(); ++t)
    clients.emplace_back([&, t] {
      wire::Toolwire client(dir.path());
      try {
        for (int q = 0; q < 5; ++q) {
          Value status = client.call_tool("index_status");
          Value files = client.call_tool("list_files", {{"limit", 1000}});
          if (status["status"] == "ready" && files["total_count"] == kFiles) ++answered;
        }
      } catch (const std::exception& e) {
        failures[t] = e.what();
      }
    });
  for (auto& c : clients) c.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
  EXPECT_EQ(answered.load(), 16 * 5);
}

// The watch wakes the daemon: a change reaches the answers without waiting out the interval at
// which the daemon looks at the tree when nothing happens (an hour here).
TEST(DaemonRefresh, TakesAWrittenFileInWithoutWaitingOutItsInterval) {
  TempDir dir;
  plovet::testing::make_ostrel_fixture(dir.path());
  daemon::Settings settings;
  settings.root = dir.path();
  settings.refresh_interval = std::chrono::hours(1);
  plovet::testing::DaemonThread daemon(settings);
  wire::Toolwire client(dir.path());
  const Value query = {{"query", "written_just_now"}};
  EXPECT_EQ(client.call_tool("search_symbols", query)["total_count"], 0);
  plovet::testing::write_file(dir / "src/app/fresh.py", "def written_just_now():\n    pass\n");
  Value found = ask_until(client, "search_symbols", query,
                          [](const Value& a) { return a["total_count"] == 1; });
  EXPECT_EQ(found["total_count"], 1) << found.dump();
}

// Changes that touch only git's own files (which the daemon does not watch) alter what git lists,
// and so the index.
TEST(DaemonRefresh, FollowsChangesMadeOnlyInGitsOwnFiles) {
  TempDir dir;
  plovet::testing::make_ostrel_fixture(dir.path());
  plovet::testing::write_file(dir / ".gitignore", "generated/\n");
  plovet::testing::write_file(dir / "generated/made.py", "def made_by_a_tool():\n    pass\n");
  plovet::testing::write_file(dir / "scratch.py", "def scratch_work():\n    pass\n");
  plovet::testing::RunningDaemon daemon(dir.path());
  wire::Toolwire client(dir.path());
  struct Case {
    const char* change;
    std::vector<std::string> git_args;  // empty: a line added to .git/info/exclude
    const char* symbol;
    int count;
  };
  const Case cases[] = {
      {"an ignored file added by force", {"add", "-f", "generated/made.py"}, "made_by_a_tool", 1},
      {"an ignored file no longer tracked",
       {"rm", "-q", "--cached", "generated/made.py"},
       "made_by_a_tool",
       0},
      {"a rule added to git's own exclude file", {}, "scratch_work", 0},
  };
  EXPECT_EQ(client.call_tool("search_symbols", {{"query", "scratch_work"}})["total_count"], 1);
  for (const auto& c : cases) {
    if (c.git_args.empty())
      plovet::testing::write_file(dir / ".git/info/exclude", "scratch.py\n");
    else
      plovet::testing::git(dir.path(), c.git_args);
    const Value query = {{"query", c.symbol}};
    Value answer = ask_until(client, "search_symbols", query,
                             [&c](const Value& a) { return a["total_count"] == c.count; });
    EXPECT_EQ(answer["total_count"], c.count) << c.change << ": " << answer.dump();
  }
}

// A pull that brings in an index of another tree puts a new file at the index's path and makes git
// track it: the daemon answers nothing from it (nor from its own old index), and says why.
TEST(DaemonRefresh, RefusesAnIndexThatGitBroughtIn) {
  TempDir dir, other;
  plovet::testing::make_ostrel_fixture(dir.path());
  plovet::testing::init_repo(other.path());
  plovet::testing::write_file(other / "theirs.py", "def from_another_tree():\n    pass\n");
  indexer::refresh_locked(other.path());
  daemon::Settings settings;
  settings.root = dir.path();
  settings.refresh_interval = std::chrono::hours(1);
  plovet::testing::DaemonThread daemon(settings);
  wire::Toolwire client(dir.path());
  const Value query = {{"query", "from_another_tree"}};
  EXPECT_EQ(client.call_tool("search_symbols", query)["total_count"], 0);

  const fs::path index = dir / ".talmeq-ostrel/index.db";
  fs::copy_file(other / ".talmeq-ostrel/index.db", index.string() + ".pulled");
  fs::rename(index.string() + ".pulled", index);
  plovet::testing::git(dir.path(), {"add", "-f", ".talmeq-ostrel/index.db"});
  for (const char* tool : {"search_symbols", "index_status"}) {
    SCOPED_TRACE(tool);
    try {
      Value answer = client.call_tool(tool, tool == std::string("index_status") ? Value() : query);
      ADD_FAILURE() << "answered from an index git tracks: " << answer.dump();
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("git tracks files in"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace talmeq_ostrel
