#include "plovet/base/file_lock.hpp"

#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "support/test_support.hpp"

namespace plovet::base {
namespace {

namespace fs = std::filesystem;
using plovet::testing::read_file;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// Adds one to the decimal number in `counter` with a plain read and a plain rewrite: correct only
// when no other process does the same in between.
bool increment(const fs::path& counter) {
  const int fd = ::open(counter.c_str(), O_RDWR);
  if (fd < 0) return false;
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  const std::string next = std::to_string(std::stol(std::string(buf, n > 0 ? n : 0)) + 1);
  const bool ok = ::ftruncate(fd, 0) == 0 &&
                  ::pwrite(fd, next.data(), next.size(), 0) == static_cast<ssize_t>(next.size());
  ::close(fd);
  return ok;
}

// Several processes increment one counter under the lock at the same time; none loses another's
// increment.
TEST(FileLock, ProcessesTakeTurns) {
  TempDir tmp;
  const fs::path counter = tmp / "counter";
  write_file(counter, "0");
  constexpr int kProcesses = 6;
  constexpr int kRounds = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool ok = true;
      for (int i = 0; i < kRounds && ok; ++i) {
        const FileLock lock(lock_file_for(counter));
        ok = increment(counter);
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(read_file(counter), std::to_string(kProcesses * kRounds));
  EXPECT_TRUE(fs::is_regular_file(tmp / "counter.lock"));  // kept for the next writer
}

TEST(FileLock, RefusesWhatIsNotAPlainLockFile) {
  TempDir tmp;
  fs::create_directory(tmp / "folder.lock");
  ASSERT_EQ(::mkfifo((tmp / "fifo.lock").c_str(), 0600), 0);
  write_file(tmp / "target", "");
  fs::create_symlink(tmp / "target", tmp / "link.lock");
  EXPECT_THROW(FileLock(tmp / "folder.lock"), IsADirectoryError);
  EXPECT_THROW(FileLock(tmp / "fifo.lock"), OSError);
  EXPECT_THROW(FileLock(tmp / "link.lock"), OSError);
  EXPECT_THROW(FileLock(tmp / "missing/x.lock"), FileNotFoundError);
  EXPECT_THROW(FileLock(fs::path(std::string("a\0b", 3))), ValueError);
}

TEST(FileLock, LockFileSitsBesideTheFile) {
  EXPECT_EQ(lock_file_for("specs/001-x/.state/state.json"), "specs/001-x/.state/state.json.lock");
  EXPECT_EQ(lock_file_for("state.json"), "state.json.lock");
}

}  // namespace
}  // namespace plovet::base
