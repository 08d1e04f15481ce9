// Reading indexed files: only a regular file is read, and what takes its place (a link, a folder,
// a FIFO) is refused at once, never waited on.

#include "talmeq_ostrel/sys/filetext.hpp"

#include <chrono>
#include <future>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.hpp"

namespace talmeq_ostrel::filetext {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using plovet::testing::TempDir;
using plovet::testing::write_file;

TEST(ReadIndexed, ReadsARegularFileAndRefusesWhatTakesItsPlaceWithoutWaiting) {
  TempDir dir;
  write_file(dir / "file.py", "x = 1\n");
  fs::create_directories(dir / "folder.py");
  fs::create_symlink(dir / "file.py", dir / "link.py");
  ASSERT_EQ(::mkfifo((dir / "fifo.py").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::optional<std::string> text;
  };
  const Case cases[] = {{"file.py", "x = 1\n"},
                        {"folder.py", std::nullopt},
                        {"link.py", std::nullopt},
                        {"fifo.py", std::nullopt},
                        {"missing.py", std::nullopt}};
  for (const auto& c : cases) {
    fs::path path = dir / c.name;
    auto reading = std::async(std::launch::async, [path] { return read_indexed(path); });
    bool answered = reading.wait_for(60s) == std::future_status::ready;
    EXPECT_TRUE(answered) << c.name << " was waited on";
    if (!answered) {
      // A writer that comes and goes releases a reader that waits on the FIFO.
      ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      continue;
    }
    EXPECT_EQ(reading.get(), c.text) << c.name;
  }
}

}  // namespace
}  // namespace talmeq_ostrel::filetext
