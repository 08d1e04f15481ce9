// The index under faults: a full disk, a damaged database and a ctags that dies. What was stored
// is never lost to a failure that says nothing about it, and what could not be read is read again.

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "plovet/base/process.hpp"
#include "plovet/core/toolwire.hpp"
#include "support/daemon_thread.hpp"
#include "support/ostrel_fixture.hpp"
#include "support/ostrel_tools.hpp"
#include "support/small_disk.hpp"
#include "talmeq_ostrel/index/ctags.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/tools/table.hpp"

namespace talmeq_ostrel::indexer {
namespace {

namespace fs = std::filesystem;
using plovet::testing::call_tool;
using plovet::testing::count;
using plovet::testing::EnvGuard;
using plovet::testing::read_file;
using plovet::testing::run_ostrel;
using plovet::testing::SmallDisk;
using plovet::testing::TempDir;
using plovet::testing::write_file;
using store::Db;

void write_sources(const fs::path& dir) {
  write_file(dir / "app/one.py", "def first():\n    return second()\n");
  write_file(dir / "app/two.py", "def second():\n    return 2\n");
  write_file(dir / "web/three.ts", "export function third(): number {\n  return 3;\n}\n");
}

// SQLite says "database or disk is full", or "disk I/O error" with the system's reason.
bool says_disk_full(const std::string& message) {
  return message.find("disk is full") != std::string::npos ||
         message.find("No space left on device") != std::string::npos;
}

// A full disk fails the command with SQLite's message and leaves the index as it was, whether
// the writer fails as it opens the database or while it writes; readers go on answering from it.
TEST(IndexFaults, AFullDiskLeavesTheIndexAsItWas) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  SmallDisk disk(dir / "disk", "2m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  fs::path repo = dir / "disk/repo";
  write_sources(repo);
  auto built = run_ostrel(repo, {"index"});
  ASSERT_EQ(built.exit_code, 0) << built.err;
  const std::string stored = read_file(store::database_path(repo));
  write_file(repo / "app/two.py", "def second():\n    return 2\n\n\ndef added():\n    pass\n");

  // 1. No connection open: the writer meets the full disk as it turns on WAL.
  disk.fill(20 * 1024);
  auto full = run_ostrel(repo, {"index"});
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_TRUE(full.err.starts_with("Error: ")) << full.err;
  EXPECT_TRUE(says_disk_full(full.err)) << full.err;
  EXPECT_TRUE(read_file(store::database_path(repo)) == stored) << "the index changed";

  // 2. A reader open (as the daemon holds one): the refresh fails while it writes.
  disk.empty();
  {
    Db reader = Db::open(repo, false);
    disk.fill(0);
    auto again = run_ostrel(repo, {"index"});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_TRUE(says_disk_full(again.err)) << again.err;
    engine::Value status = call_tool(repo, "index-status");
    EXPECT_EQ(status["status"], "ready");
    EXPECT_EQ(status["files_indexed"], 3);
    EXPECT_EQ(call_tool(repo, "search-symbols", {{"query", "%"}})["total_count"], 3);
  }
  disk.empty();
  EXPECT_TRUE(read_file(store::database_path(repo)) == stored) << "the index changed";
  auto freed = run_ostrel(repo, {"index"});
  EXPECT_EQ(freed.exit_code, 0) << freed.err;
  EXPECT_EQ(call_tool(repo, "search-symbols", {{"query", "added"}})["total_count"], 1);
}

// An index that could not be refreshed is called stale, and why and since when: by index-status
// and a warning on the command line, and by index-status and every answer's "warning" over the
// daemon, which goes on answering from the index with no byte free on the disk.
TEST(IndexFaults, AnIndexThatCannotBeRefreshedIsCalledStale) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  SmallDisk disk(dir / "disk", "2m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  fs::path repo = dir / "disk/repo";
  write_sources(repo);
  ASSERT_EQ(run_ostrel(repo, {"index"}).exit_code, 0);
  daemon::Settings settings;
  settings.root = repo;
  settings.refresh_interval = std::chrono::hours(1);
  plovet::testing::DaemonThread daemon(settings);
  plovet::core::toolwire::Toolwire client(repo);
  auto health_becomes = [&client](const char* health) {
    engine::Value status = client.call_tool("index_status");
    for (int i = 0; i < 600 && status["health"] != health; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      status = client.call_tool("index_status");
    }
    return status;
  };
  EXPECT_EQ(client.call_tool("index_status")["health"], "healthy");

  // No byte left, and a change: the daemon's refresh fails; it answers from the index, stale.
  disk.fill(0);
  write_file(repo / "app/two.py", "def second():\n    return 2\n\n\ndef added():\n    pass\n");
  engine::Value over_daemon = health_becomes("stale");
  EXPECT_EQ(over_daemon["health"], "stale") << over_daemon.dump();
  EXPECT_TRUE(says_disk_full(over_daemon.value("health_reason", ""))) << over_daemon.dump();
  EXPECT_TRUE(over_daemon.contains("stale_since")) << over_daemon.dump();
  engine::Value found = client.call_tool("search_symbols", {{"query", "second"}});
  EXPECT_EQ(found["total_count"], 1) << found.dump();
  EXPECT_NE(found.value("warning", "").find("could not be refreshed"), std::string::npos)
      << found.dump();

  // The command line says so too. While the daemon is in the middle of another try it answers
  // from the index as it stands, and asks again; its own refresh may also find room in the pages
  // of the write-ahead log that the daemon's failed one left behind: then it is fresh, and says
  // so truthfully.
  for (int i = 0; i < 600; ++i) {
    auto cli = run_ostrel(repo, {"query", "index-status"});
    ASSERT_EQ(cli.exit_code, 0) << cli.err;
    engine::Value status = engine::Value::parse(cli.out);
    if (status["health"] == "stale") {
      EXPECT_NE(cli.err.find("Warning: the index could not be refreshed"), std::string::npos)
          << cli.err;
      EXPECT_TRUE(says_disk_full(status.value("health_reason", ""))) << cli.out;
      break;
    }
    ASSERT_EQ(status["health"], "healthy") << cli.out;
    if (call_tool(repo, "search-symbols", {{"query", "added"}})["total_count"] == 1) break;
    ASSERT_LT(i, 599) << "the command line called a stale index healthy: " << cli.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  // Room again, and a change: the refresh succeeds and the index is fresh.
  disk.empty();
  write_file(repo / "app/one.py", "def first():\n    return 1\n");
  EXPECT_EQ(health_becomes("healthy")["health"], "healthy");
  EXPECT_FALSE(client.call_tool("search_symbols", {{"query", "added"}}).contains("warning"));
}

// A daemon started when its index cannot be refreshed serves it as it stands, stale.
TEST(IndexFaults, ADaemonStartedOnAFullDiskServesItsIndexStale) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  SmallDisk disk(dir / "disk", "2m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  fs::path repo = dir / "disk/repo";
  write_sources(repo);
  ASSERT_EQ(run_ostrel(repo, {"index"}).exit_code, 0);
  Db reader = Db::open(repo, false);  // keeps the index's shared-memory file, as a reader would
  disk.fill(0);
  write_file(repo / "app/two.py", "def second():\n    return 2\n\n\ndef added():\n    pass\n");
  daemon::Settings settings;
  settings.root = repo;
  settings.refresh_interval = std::chrono::hours(1);
  plovet::testing::DaemonThread daemon(settings);
  plovet::core::toolwire::Toolwire client(repo);
  engine::Value status = client.call_tool("index_status");
  EXPECT_EQ(status["health"], "stale") << status.dump();
  EXPECT_EQ(client.call_tool("search_symbols", {{"query", "second"}})["total_count"], 1);
}

// SQLite's own verdict decides: a database that turns out corrupt on the way, and fails
// quick_check, is built afresh.
TEST(IndexFaults, ACorruptIndexIsBuiltAfresh) {
  TempDir dir;
  write_sources(dir.path());
  refresh_locked(dir.path());
  fs::path file = store::database_path(dir.path());
  {
    // The header of the files table's page overwritten with bytes no page starts with.
    Db db = Db::open(dir.path(), false);
    long long page = count(db, "SELECT rootpage FROM sqlite_master WHERE name = 'files'");
    long long page_size = count(db, "PRAGMA page_size");
    int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string junk(64, '\xff');
    ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), (page - 1) * page_size), 64);
    ::close(fd);
  }
  write_file(dir / "app/two.py", "def second():\n    return 2\n\n\ndef added():\n    pass\n");
  Report r = refresh_locked(dir.path());
  EXPECT_EQ(r.added, 3u);
  EXPECT_EQ(r.symbols, 4u);
  EXPECT_EQ(count(Db::open(dir.path(), false), "SELECT COUNT(*) FROM pragma_quick_check"), 1);
}

// A ctags for PATH that misbehaves as the shell text `how` says, in which CTAGS stands for the
// real one.
void write_fake_ctags(const fs::path& bin, std::string how) {
  auto real = ctags::find_ctags();
  ASSERT_TRUE(real);
  for (size_t at; (at = how.find("CTAGS")) != std::string::npos;) how.replace(at, 5, *real);
  write_file(bin / "ctags", "#!/bin/sh\n" + how + "\n");
  fs::permissions(bin / "ctags", fs::perms::owner_all);
}

// A ctags run that exits non-zero, is killed or stops in the middle of its output is tried again
// once; when it fails again its files are stored as not yet parsed, index-status says why the
// index is degraded, and the next refresh reads them again.
TEST(IndexFaults, FilesOfAFailedCtagsRunAreReadAgain) {
  const std::pair<const char*, const char*> fakes[] = {
      {"exit status 3", "CTAGS \"$@\"; exit 3"},
      {"killed by signal 9", "CTAGS \"$@\" >/dev/null; kill -9 $$"},
      {"output ended in the middle of a line", "CTAGS \"$@\" | head -c 50"},
  };
  for (const auto& [reason, script] : fakes) {
    SCOPED_TRACE(reason);
    TempDir dir;
    write_sources(dir.path());
    write_fake_ctags(dir / "bin", script);
    {
      EnvGuard path("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
      Report r = refresh_locked(dir.path());
      EXPECT_EQ(r.unparsed, 3u);
      EXPECT_NE(r.ctags_failure.find(reason), std::string::npos) << r.ctags_failure;
      EXPECT_EQ(r.symbols, 0u);
      engine::Value status = call_tool(dir.path(), "index-status");
      EXPECT_EQ(status["health"], "degraded");
      EXPECT_EQ(status["health_reason"], r.ctags_failure);
      // Still failing: read again, and again stored as not parsed.
      EXPECT_EQ(refresh_locked(dir.path()).changed, 3u);
      auto cli = run_ostrel(dir.path(), {"index"});
      EXPECT_EQ(cli.exit_code, 1);
      EXPECT_NE(cli.err.find("Error: ctags failed on 3 files (" + std::string(reason)),
                std::string::npos)
          << cli.err;
    }
    Report fixed = refresh_locked(dir.path());
    EXPECT_EQ(fixed.changed, 3u);
    EXPECT_EQ(fixed.unparsed, 0u);
    EXPECT_EQ(fixed.ctags_failure, "");
    EXPECT_EQ(fixed.symbols, 3u);
    EXPECT_EQ(call_tool(dir.path(), "index-status")["health"], "healthy");
    EXPECT_EQ(refresh_locked(dir.path()).changed, 0u);
  }
}

TEST(IndexFaults, ACtagsRunThatFailsOnceIsTriedAgain) {
  TempDir dir;
  write_sources(dir.path());
  fs::path mark = dir / "failed-once";
  write_fake_ctags(dir / "bin", "if [ ! -e '" + mark.string() + "' ]; then touch '" +
                                    mark.string() + "'; kill -9 $$; fi\nexec CTAGS \"$@\"");
  EnvGuard path("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
  Report r = refresh_locked(dir.path());
  EXPECT_TRUE(fs::exists(mark));
  EXPECT_EQ(r.ctags_failure, "");
  EXPECT_EQ(r.symbols, 3u);
  EXPECT_EQ(call_tool(dir.path(), "index-status")["health"], "healthy");
}

// A refresh asked to stop does not run a failed ctags batch again (an interrupt that ends the
// refresh may be what killed the run): it ends after the one run.
TEST(IndexFaults, AStoppedRefreshDoesNotRunAFailedBatchAgain) {
  TempDir dir;
  write_file(dir / "app/one.py", "def first():\n    return 1\n");
  fs::path runs = dir / "runs", started = dir / "started", go = dir / "go";
  write_fake_ctags(dir / "bin", "echo run >> '" + runs.string() + "'; : > '" + started.string() +
                                    "'\nwhile [ ! -e '" + go.string() +
                                    "' ]; do sleep 0.05; done\nexit 3");
  EnvGuard path("PATH", (dir / "bin").string() + ":" + std::getenv("PATH"));
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    for (int i = 0; i < 1200 && !fs::exists(started); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    write_file(go, "");
  });
  EXPECT_THROW(refresh_locked(dir.path(), {.jobs = 1, .stop = &stop}), Cancelled);
  stopper.join();
  EXPECT_EQ(read_file(runs), "run\n");
}

}  // namespace
}  // namespace talmeq_ostrel::indexer
