// The daemon's watch on the tree: it reports changes anywhere in the tree, in folders made after
// it began too (even while the kernel dropped events), and none in .git, the index's folder or
// folders git ignores; the poll timer that stands in for it waits longer the longer a refresh
// takes.

#include "talmeq_ostrel/daemon/change_watch.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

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
  // Nothing changed after open, so the first changed() finds no event to read and returns false at
  // once.
  EXPECT_FALSE(watch->changed());

  struct Case {
    const char* what;
    void (*change)(const fs::path& root);
    bool seen;
  };
  // The writes under .git and the folder the test takes to be the index's expect false, because
  // to_watch drops both names and their folders get no watch.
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
    // The "file in the new folder" case is seen only because the previous changed() put lib and
    // lib/deep, from its list of folders made, through watch_below.
    EXPECT_EQ(watch->changed(), c.seen) << c.what;
    // A second call must read nothing: all the events of one change are taken in a single
    // changed() call.
    EXPECT_FALSE(watch->changed()) << c.what << ", asked again";
    EXPECT_FALSE(watch->broken()) << c.what;
  }
}

TEST(ChangeWatch, LeavesOutFoldersGitIgnoresButWatchesTheRest) {
  TempDir dir;
  // init_repo makes a git work tree, so the watch follows git's ignore rules and the .gitignore
  // below applies.
  plovet::testing::init_repo(dir.path());
  write_file(dir / ".gitignore", "node_modules/\ntarget/\nbuild/\n");
  write_file(dir / "src/main.js", "x = 1\n");
  write_file(dir / "node_modules/pkg/index.js", "y = 1\n");
  write_file(dir / "target/debug/app", "bin\n");
  auto watch = ChangeWatch::open(dir.path());
  ASSERT_NE(watch, nullptr);

  struct Case {
    const char* what;
    void (*change)(const fs::path& root);
    bool seen;
  };
  // "build" is made in the watched root, so its creation is seen, but to_watch drops it from the
  // folders made, so the file written in it goes unseen.
  const Case cases[] = {
      {"an ignored folder's file",
       [](const fs::path& r) { write_file(r / "node_modules/pkg/index.js", "y = 2\n"); }, false},
      {"a folder made in an ignored one",
       [](const fs::path& r) { write_file(r / "target/release/app", "bin\n"); }, false},
      {"an ignored folder made", [](const fs::path& r) { fs::create_directories(r / "build"); },
       true},
      {"a file in the ignored folder made",
       [](const fs::path& r) { write_file(r / "build/out.o", "obj\n"); }, false},
      {"a folder made that is not ignored",
       [](const fs::path& r) { fs::create_directories(r / "lib/deep"); }, true},
      {"a file in it", [](const fs::path& r) { write_file(r / "lib/deep/a.js", "z = 1\n"); }, true},
      {"a listed file", [](const fs::path& r) { write_file(r / "src/main.js", "x = 2\n"); }, true},
      {"an ignore rule dropped",
       [](const fs::path& r) { write_file(r / ".gitignore", "node_modules/\nbuild/\n"); }, true},
      {"a file in the folder no longer ignored",
       [](const fs::path& r) { write_file(r / "target/debug/app", "new\n"); }, true},
  };
  for (const auto& c : cases) {
    c.change(dir.path());
    EXPECT_EQ(watch->changed(), c.seen) << c.what;
    EXPECT_FALSE(watch->broken()) << c.what;
  }
}

// How many events the kernel queues for one watch before it drops the rest.
int queued_events_limit() {
  int limit = 16384;
  // The system's own limit, so that the loop below overflows the queue whatever it is set to.
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  return limit;
}

TEST(ChangeWatch, WatchesFoldersMadeWhileTheKernelDroppedEvents) {
  TempDir dir;
  write_file(dir / "a.txt", "a\n");
  write_file(dir / "b.txt", "b\n");
  auto watch = ChangeWatch::open(dir.path());
  ASSERT_NE(watch, nullptr);
  // More events than the queue holds (two files in turn, so that none merges with the one
  // before), then folders whose making is dropped with them.
  const std::string files[] = {(dir / "a.txt").string(), (dir / "b.txt").string()};
  // Takes limit + 2 turns; i / 2 flips each file's mode on each of its turns: a.txt gets 0644 at i
  // = 0, 0600 at i = 2, 0644 at i = 4.
  for (int i = 0; i <= queued_events_limit() + 1; ++i)
    ::chmod(files[i % 2].c_str(), (i / 2) % 2 ? 0600 : 0644);
  fs::create_directories(dir / "made/deep");
  // The overflow sets walk_again, so rewatch() finds made and made/deep although their creation
  // events were dropped.
  EXPECT_TRUE(watch->changed());
  EXPECT_FALSE(watch->changed());
  EXPECT_FALSE(watch->broken());
  write_file(dir / "made/deep/new.py", "x = 1\n");
  // Seen only if rewatch() put a watch on made/deep.
  EXPECT_TRUE(watch->changed());
}

TEST(PollTimer, WaitsTwentyTimesTheCostOfARefreshAndNeverLessThanItsBase) {
  using Clock = PollTimer::Clock;
  const Clock::time_point start = Clock::now();
  struct Case {
    Clock::duration cost;
    Clock::duration wait;
  };
  // The wait is max(2s, 20 × cost): 10ms and 100ms give 200ms and 2s, so the base holds; 1s gives
  // 20s, 3s gives 60s.
  for (const Case c : {Case{10ms, 2s}, Case{100ms, 2s}, Case{1s, 20s}, Case{3s, 60s}}) {
    PollTimer timer(2s);
    // A new timer's next time is the clock's epoch, so any moment is due.
    EXPECT_TRUE(timer.due(start));  // the first turn refreshes
    timer.refreshed(start, start + c.cost);
    const Clock::time_point end = start + c.cost;
    // One millisecond early is still not due, so the wait is exact rather than only at least.
    EXPECT_FALSE(timer.due(end + c.wait - 1ms)) << c.cost.count();
    EXPECT_TRUE(timer.due(end + c.wait)) << c.cost.count();
  }
}

}  // namespace
}  // namespace talmeq_ostrel::change_watch
