// A writer that holds the writers' lock and does not end (stopped by a signal): who waits for the
// lock says who holds it and gives up in time, a query answering meanwhile warns, and a daemon
// serves the index as it stands.

#include <csignal>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "plovet/core/toolwire.hpp"
#include "support/daemon_thread.hpp"
#include "support/ostrel_fixture.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::indexer {
namespace {

namespace fs = std::filesystem;
using plovet::testing::run_ostrel;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// A child process that takes the writers' lock of `root`, says it took it a minute ago, and stops
// (SIGSTOP) until the object goes, when it is killed.
class StoppedWriter {
 public:
  explicit StoppedWriter(const fs::path& root) {
    std::string lock = store::lock_path(root).string();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only calls that are safe after a fork: no allocation.
      int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      char text[64];
      int n = std::snprintf(text, sizeof text, "%ld %lld\n", static_cast<long>(::getpid()),
                            static_cast<long long>(::time(nullptr)) - 60);
      if (::ftruncate(fd, 0) != 0 || ::write(fd, text, static_cast<size_t>(n)) != n) ::_exit(1);
      ::raise(SIGSTOP);
      ::_exit(0);
    }
    int status = 0;
    stopped_ = pid_ > 0 && ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
  }
  ~StoppedWriter() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  StoppedWriter(const StoppedWriter&) = delete;
  StoppedWriter& operator=(const StoppedWriter&) = delete;
  bool stopped() const { return stopped_; }
  std::string pid() const { return std::to_string(pid_); }

 private:
  pid_t pid_ = -1;
  bool stopped_ = false;
};

TEST(WriterLock, AWriterThatDoesNotEndIsNamedAndWaitedForOnlySoLong) {
  TempDir dir;
  plovet::testing::make_ostrel_fixture(dir.path());
  ASSERT_EQ(run_ostrel(dir.path(), {"index"}).exit_code, 0);
  StoppedWriter writer(dir.path());
  ASSERT_TRUE(writer.stopped());
  const std::string named = "the index is being written by process " + writer.pid() + " (for ";

  // A writer gives up after its limit, naming the holder.
  try {
    WriterLock::acquire(dir.path(), {.limit = std::chrono::milliseconds(300)});
    ADD_FAILURE() << "took a lock another process holds";
  } catch (const LockBusy& e) {
    std::string said = e.what();
    EXPECT_NE(said.find(named), std::string::npos) << said;
    EXPECT_NE(said.find("which is stopped; gave up waiting for it after"), std::string::npos)
        << said;
  }
  std::optional<LockHolder> holder = lock_holder(dir.path());
  ASSERT_TRUE(holder);
  EXPECT_GE(holder->seconds, 60);

  // A query answers from the index as it stands, and says why.
  auto query = run_ostrel(dir.path(), {"query", "index-status"});
  EXPECT_EQ(query.exit_code, 0) << query.err;
  EXPECT_NE(query.err.find("Warning: the index could not be refreshed, answering from it as it "
                           "is: " +
                           named),
            std::string::npos)
      << query.err;
  EXPECT_EQ(engine::Value::parse(query.out)["health"], "stale") << query.out;

  // A daemon starts at once and serves the index as it stands, stale.
  daemon::Settings settings;
  settings.root = dir.path();
  settings.refresh_interval = std::chrono::hours(1);
  plovet::testing::DaemonThread daemon(settings);
  plovet::core::toolwire::Toolwire client(dir.path());
  engine::Value status = client.call_tool("index_status");
  EXPECT_EQ(status["health"], "stale") << status.dump();
  EXPECT_NE(status.value("health_reason", "").find(named), std::string::npos) << status.dump();
  EXPECT_TRUE(client.call_tool("list_files").contains("warning"));
}

}  // namespace
}  // namespace talmeq_ostrel::indexer
