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
  TempDir top;
  const fs::path dir = top / "tree";
  write_file(dir / "file.py", "x = 1\n");
  write_file(dir / "real/file.py", "y = 2\n");
  fs::create_directories(dir / "folder.py");
  fs::create_symlink(dir / "file.py", dir / "link.py");
  ASSERT_EQ(::mkfifo((dir / "fifo.py").c_str(), 0600), 0);
  // A folder replaced by a link, inside the tree or out of it: no file below it is the tree's.
  write_file(top / "outside/secret.txt", "secret\n");
  fs::create_directory_symlink("../outside", dir / "sub");
  fs::create_directory_symlink("real", dir / "alias");
  struct Case {
    const char* name;
    std::optional<std::string> text;
  };
  const Case cases[] = {{"file.py", "x = 1\n"},
                        {"real/file.py", "y = 2\n"},
                        {"folder.py", std::nullopt},
                        {"link.py", std::nullopt},
                        {"fifo.py", std::nullopt},
                        {"missing.py", std::nullopt},
                        {"sub/secret.txt", std::nullopt},
                        {"alias/file.py", std::nullopt},
                        {"../outside/secret.txt", std::nullopt}};
  for (const auto& c : cases) {
    fs::path path = dir / c.name;
    auto reading = std::async(std::launch::async, [&dir, &c] { return read_indexed(dir, c.name); });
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

// The pieces of a file are its whole lines, in order: joined they give what read_indexed gives,
// and only a file's last piece may end without "\n", whatever the size of the buffer.
TEST(PieceReader, GivesEachFileWholeAsPiecesOfWholeLines) {
  TempDir dir;
  const std::string texts[] = {"",
                               "one line\n",
                               "no break at the end",
                               "a\r\nb\r\n\r\nlast\r",
                               "\n\n\n",
                               std::string(50, 'x') + "\nshort\n" + std::string(20, 'y'),
                               std::string(200000, 'z') + "\n" + std::string(70000, 'w')};
  plovet::base::UniqueFd dir_fd(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t size : {1, 2, 7, 16, 64 * 1024}) {
    PieceReader reader(size);
    for (std::size_t t = 0; t < std::size(texts); ++t) {
      write_file(dir / "file.txt", texts[t]);
      std::string joined;
      int lasts = 0;
      bool read = reader.read_at(dir_fd.get(), "file.txt", [&](std::string_view piece, bool last) {
        EXPECT_EQ(lasts, 0) << "a piece after the last";
        if (!last) EXPECT_TRUE(piece.ends_with('\n'));
        lasts += last;
        joined += piece;
      });
      EXPECT_TRUE(read);
      EXPECT_EQ(lasts, 1) << "text " << t << ", buffer " << size;
      EXPECT_EQ(joined, texts[t]) << "text " << t << ", buffer " << size;
    }
    bool called = false;
    EXPECT_FALSE(reader.read_at(dir_fd.get(), "missing.txt",
                                [&](std::string_view, bool) { called = true; }));
    EXPECT_FALSE(called);
  }
}

}  // namespace
}  // namespace talmeq_ostrel::filetext
