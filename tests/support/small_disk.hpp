#pragma once
// A small disk for tests of what happens when it is full: a tmpfs mounted for the life of a guard.

#include <algorithm>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace plovet::testing {

// A tmpfs of `size` mounted at `dir` for the life of the object; mounted() is false when it
// cannot be (the test then skips).
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& dir, const char* size) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    mounted_ =
        ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

  // Fills the disk up, then frees `spare` bytes of the filling again.
  void fill(off_t spare) {
    int fd = ::open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'x');
    off_t size = 0;
    for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) size += n;
    ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, size - spare)), 0);
    ::close(fd);
  }
  void empty() { std::filesystem::remove(dir_ / "filler"); }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
};

}  // namespace plovet::testing
