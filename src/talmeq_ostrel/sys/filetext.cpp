// Reading indexed files at query time: whole, or split into lines.

#include "talmeq_ostrel/sys/filetext.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plovet/base/unique_fd.hpp"
#include "talmeq_ostrel/sys/beneath.hpp"

namespace talmeq_ostrel::filetext {

plovet::base::UniqueFd open_regular(int dir_fd, const char* path, struct stat& st) {
  plovet::base::UniqueFd fd = open_beneath(dir_fd, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return fd;
}

plovet::base::UniqueFd open_regular(const std::filesystem::path& root, const std::string& path,
                                    struct stat& st) {
  plovet::base::UniqueFd root_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) return {};
  return open_regular(root_fd.get(), path.c_str(), st);
}

bool read_indexed_at(int dir_fd, const char* path, std::string& text) {
  text.clear();
  struct stat st {};
  plovet::base::UniqueFd fd = open_regular(dir_fd, path, st);
  if (!fd || st.st_size > MAX_FILE_SIZE) return false;
  // Read straight into the text. A read shorter than asked for ends a regular file; a file that
  // grew since its size was taken is read to its end all the same.
  std::size_t room = static_cast<std::size_t>(st.st_size) + 1;
  while (true) {
    if (text.size() == room) room *= 2;
    std::size_t used = text.size();
    text.resize(room);
    ssize_t n = ::read(fd.get(), text.data() + used, room - used);
    text.resize(used + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() < room) break;
  }
  return true;
}

PieceReader::PieceReader(std::size_t size)
    : buffer_(std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(size, 1))),
      size_(std::max<std::size_t>(size, 1)) {}

bool PieceReader::read_at(int dir_fd, const char* path,
                          const std::function<void(std::string_view piece, bool last)>& visit) {
  struct stat st {};
  plovet::base::UniqueFd fd = open_regular(dir_fd, path, st);
  if (!fd || st.st_size > MAX_FILE_SIZE) return false;
  // The buffer holds `held` bytes: the end of a line not yet given, then what was read after it.
  // As in read_indexed_at, a read shorter than asked for ends a regular file.
  std::size_t held = 0;
  while (true) {
    if (held == size_) {
      auto larger = std::make_unique_for_overwrite<char[]>(size_ * 2);
      std::memcpy(larger.get(), buffer_.get(), held);
      buffer_ = std::move(larger);
      size_ *= 2;
    }
    ssize_t n = ::read(fd.get(), buffer_.get() + held, size_ - held);
    if (n < 0 && errno == EINTR) continue;
    bool short_read = n < static_cast<ssize_t>(size_ - held);
    held += static_cast<std::size_t>(std::max<ssize_t>(n, 0));
    if (short_read) break;
    const char* last_break = static_cast<const char*>(::memrchr(buffer_.get(), '\n', held));
    if (!last_break) continue;
    std::size_t whole = static_cast<std::size_t>(last_break - buffer_.get()) + 1;
    visit(std::string_view(buffer_.get(), whole), false);
    std::memmove(buffer_.get(), buffer_.get() + whole, held - whole);
    held -= whole;
  }
  visit(std::string_view(buffer_.get(), held), true);
  return true;
}

std::optional<std::string> read_indexed(const std::filesystem::path& root,
                                        const std::string& path) {
  plovet::base::UniqueFd root_fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string text;
  if (!root_fd || !read_indexed_at(root_fd.get(), path.c_str(), text)) return std::nullopt;
  return text;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for_each_line(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

}  // namespace talmeq_ostrel::filetext
