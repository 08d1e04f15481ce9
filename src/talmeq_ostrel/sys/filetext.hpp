#pragma once
// Reading indexed files at query time.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "plovet/base/unique_fd.hpp"

namespace talmeq_ostrel::filetext {

inline constexpr std::int64_t MAX_FILE_SIZE = 8 * 1024 * 1024;

// `path` (relative) below the open folder `dir_fd`, opened for reading when it is a regular file,
// with `st` filled from it; an empty descriptor for anything else (missing, a link as its last part
// or among its folders, a folder, a FIFO, a device): a file reached through a link is no file of
// the tree. It is opened without waiting (O_NONBLOCK), so a FIFO put in place of an indexed file
// never blocks the reader; reads of a regular file are not affected.
plovet::base::UniqueFd open_regular(int dir_fd, const char* path, struct stat& st);

// open_regular of `path` below the folder `root`.
plovet::base::UniqueFd open_regular(const std::filesystem::path& root, const std::string& path,
                                    struct stat& st);

// The content of the file `path` (relative) below the folder `root`; nullopt when it is no longer a
// regular file of the tree (a link is never followed, see open_regular) or is larger than
// MAX_FILE_SIZE.
std::optional<std::string> read_indexed(const std::filesystem::path& root, const std::string& path);

// read_indexed of `path` below the open folder `dir_fd`, into `text`, whose room is reused; false
// (and `text` empty) where read_indexed gives nullopt.
bool read_indexed_at(int dir_fd, const char* path, std::string& text);

// Reads indexed files a piece at a time through one buffer, which every file read reuses, so a
// search over many files touches the same few pages of memory instead of a file-sized buffer each.
// A piece holds whole lines: each piece but a file's last ends with "\n", and the pieces of a file,
// one after another, are its whole content (what read_indexed gives). A line longer than the
// buffer makes the buffer grow to hold it.
class PieceReader {
 public:
  // `size` bytes of buffer to begin with (at least 1).
  explicit PieceReader(std::size_t size = 64 * 1024);

  // Calls `visit(piece, last)` for each piece of `path` below the open folder `dir_fd`, `last`
  // true for the file's last piece (possibly empty, and the only call for a file that fits in the
  // buffer), and returns true; returns false without a call where read_indexed_at gives false.
  // The piece is valid during the call only. What `visit` throws goes through to the caller.
  bool read_at(int dir_fd, const char* path,
               const std::function<void(std::string_view piece, bool last)>& visit);

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t size_;
};

// Calls `visit` with each line of `text`, split at "\n", without its trailing "\r".
template <typename Visit>
void for_each_line(std::string_view text, const Visit& visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    visit(line);
    start = end + 1;
  }
}

// The lines of `text`, as for_each_line gives them.
std::vector<std::string_view> lines_of(std::string_view text);

}  // namespace talmeq_ostrel::filetext
