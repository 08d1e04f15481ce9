// The daemon's watch on the tree: it reports changes anywhere in the tree, in folders made after
// it began too, and none in .git or the index's folder; the poll timer that stands in for it
// waits longer the longer a refresh takes.

#include "talmeq_ostrel/daemon/change_watch.hpp"

#include <gtest/gtest.h>

#include "support/ostrel_fixture.hpp"

namespace talmeq_ostrel::change_watch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using plovet::testing::TempDir;
using plovet::testing::write_file;

TEST(ChangeWatch, ReportsEachChangeOnceAndWatchesNewFolders) {
  TempDir dir;
  write_file(dir / "src/app/main.py", "x = 1\n");
  write_file(dir / ".git/HEAD", "ref: refs/heads/main\n");
  write_file(dir / ".talmeq-ostrel/index.db", "");
  auto watch = ChangeWatch::open(dir.path());
  ASSERT_NE(watch, nullptr);
  EXPECT_FALSE(watch->changed());

  struct Case {
    const char* what;
    void (*change)(const fs::path& root);
    bool seen;
  };
  const Case cases[] = {
      {"write", [](const fs::path& r) { write_file(r / "src/app/main.py", "x = 2\n"); }, true},
      {"add", [](const fs::path& r) { write_file(r / "src/app/new.py", "y = 1\n"); }, true},
      {"remove", [](const fs::path& r) { fs::remove(r / "src/app/new.py"); }, true},
      {"new folder", [](const fs::path& r) { fs::create_directories(r / "lib/deep"); }, true},
      {"file in the new folder",
       [](const fs::path& r) { write_file(r / "lib/deep/util.py", "z = 1\n"); }, true},
      {"rename", [](const fs::path& r) { fs::rename(r / "lib", r / "lib2"); }, true},
      {"git's store", [](const fs::path& r) { write_file(r / ".git/HEAD", "ref: x\n"); }, false},
      {"the index", [](const fs::path& r) { write_file(r / ".talmeq-ostrel/index.db", "data"); },
       false},
  };
  for (const auto& c : cases) {
    c.change(dir.path());
    EXPECT_EQ(watch->changed(), c.seen) << c.what;
    EXPECT_FALSE(watch->changed()) << c.what << ", asked again";
    EXPECT_FALSE(watch->broken()) << c.what;
  }
}

TEST(PollTimer, WaitsTwentyTimesTheCostOfARefreshAndNeverLessThanItsBase) {
  using Clock = PollTimer::Clock;
  const Clock::time_point start = Clock::now();
  struct Case {
    Clock::duration cost;
    Clock::duration wait;
  };
  for (const Case c : {Case{10ms, 2s}, Case{100ms, 2s}, Case{1s, 20s}, Case{3s, 60s}}) {
    PollTimer timer(2s);
    EXPECT_TRUE(timer.due(start));  // the first turn refreshes
    timer.refreshed(start, start + c.cost);
    const Clock::time_point end = start + c.cost;
    EXPECT_FALSE(timer.due(end + c.wait - 1ms)) << c.cost.count();
    EXPECT_TRUE(timer.due(end + c.wait)) << c.cost.count();
  }
}

}  // namespace
}  // namespace talmeq_ostrel::change_watch
