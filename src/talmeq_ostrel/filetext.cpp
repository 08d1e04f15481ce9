/*
 * Reads an indexed file's bytes at query time and splits text into lines that are views into that
 * text.
 */
#include "talmeq_ostrel/filetext.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plovet/base/unique_fd.hpp"

namespace talmeq_ostrel::filetext {

std::optional<std::string> read_indexed(const std::filesystem::path& file) {
  // O_NOFOLLOW makes open fail when the last component is a symlink. fstat then checks the opened
  // descriptor itself, so the type and size checks apply to what is read.
  plovet::base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_FILE_SIZE)
    return std::nullopt;
  std::string data;
  char buf[65536];
  // Reads to end of file, retrying on EINTR; any other read error ends the loop and returns what
  // was read so far.
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // The views point into `text`, which must outlive them. Empty text gives no lines, and a final
  // "\n" adds no empty last line: "a\r\n\nb\n" gives {"a", "", "b"}.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace talmeq_ostrel::filetext
