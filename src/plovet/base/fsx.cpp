/*
 * Path helpers built on POSIX calls. resolve walks path components through a queue, checks each
 * with lstat and puts a link's target back at the front of the queue. exists, is_dir and is_file
 * share one stat wrapper that turns unreachable paths into absence. normalize is purely lexical,
 * and parent, name and suffix are built on its result. read_bytes opens without blocking, refuses
 * anything but a regular file, checks the size limit, then reads in chunks; read_text adds a
 * strict UTF-8 check on top.
 */
#include "plovet/base/fsx.hpp"

#include <cerrno>
#include <climits>
#include <deque>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/unicode.hpp"

namespace plovet::base::fsx {

namespace {

// Linux gives up after this many links in one lookup; so does resolve.
constexpr int kMaxLinks = 40;

// C calls stop at the first NUL, so a path holding one would silently name a shorter path; callers
// check it first.
bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The non-empty pieces of `text` between "/" separators.
std::vector<std::string> components(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets the loop visit the piece after the last slash; "a//b/" gives "a" and "b", and ""
  // gives nothing.
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string read_link(const std::string& path) {
  std::vector<char> buf(PATH_MAX);
  while (true) {
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) raise_os_error(errno, path);
    // A result as long as the buffer may be cut short, so the buffer is doubled and the link read
    // again.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

// Drops the last component of an absolute path in normal form ("/a/b" -> "/a", "/a" -> "/").
void pop_component(std::string& absolute) {
  size_t slash = absolute.rfind('/');
  // When the only slash is the leading one, the root "/" is kept instead of leaving an empty
  // string.
  absolute.erase(slash == 0 ? 1 : slash);
}

// The result of stat(2) on `p`, or nullopt when the path is unreachable in the ways the existence
// tests treat as absent. Other failures throw.
std::optional<struct stat> stat_if_reachable(const fs::path& p) {
  const std::string& text = p.native();
  if (holds_nul(text)) return std::nullopt;
  struct stat st {};
  if (::stat(text.c_str(), &st) == 0) return st;
  // Missing entries, a non-folder on the way and link loops count as absent; anything else, such
  // as EACCES or ENAMETOOLONG, throws.
  if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return std::nullopt;
  raise_os_error(errno, text);
}

}  // namespace

std::string current_dir() {
  std::vector<char> buf(PATH_MAX);
  // ERANGE only means the buffer is too small; any other failure (such as a removed working
  // folder) throws.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) raise_os_error(errno);
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

fs::path resolve(const fs::path& p) {
  const std::string& text = p.native();
  if (holds_nul(text)) throw ValueError("embedded null byte");

  std::deque<std::string> pending;
  for (auto& part : components(text)) pending.push_back(std::move(part));
  // Only a relative path reads the working folder, so "" resolves to it and an absolute path works
  // even when it is gone.
  if (text.empty() || text[0] != '/') {
    auto base = components(current_dir());
    pending.insert(pending.begin(), base.begin(), base.end());
  }

  std::string resolved = "/";
  int links_followed = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    // resolved never holds a link, so ".." climbs from a link's target: "abs_link/.." ends in the
    // target's parent, and "/.." stays "/".
    if (part == "..") {
      pop_component(resolved);
      continue;
    }
    std::string candidate = resolved == "/" ? "/" + part : resolved + "/" + part;
    struct stat st {};
    // A component that cannot be examined (missing, not a folder, no permission) is kept as
    // written: the path need not exist.
    if (::lstat(candidate.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = std::move(candidate);
      continue;
    }
    // The count covers the whole lookup, so the 41st link throws, whether the links form a loop or
    // a long chain.
    if (++links_followed > kMaxLinks) raise_os_error(ELOOP, text);
    std::string target = read_link(candidate);
    // A relative target is read from the link's own folder, because resolved still ends there. For
    // example, real/rel_link pointing to "../other" queues "..", "other", then the rest, which
    // gives tmp/other/y for "real/rel_link/y".
    if (!target.empty() && target[0] == '/') resolved.assign(1, '/');
    auto target_parts = components(target);
    pending.insert(pending.begin(), target_parts.begin(), target_parts.end());
  }
  return resolved;
}

bool exists(const fs::path& p) { return stat_if_reachable(p).has_value(); }

bool is_dir(const fs::path& p) {
  auto st = stat_if_reachable(p);
  return st && S_ISDIR(st->st_mode);
}

bool is_file(const fs::path& p) {
  auto st = stat_if_reachable(p);
  return st && S_ISREG(st->st_mode);
}

std::string normalize(const std::string& p) {
  // Two or more leading slashes collapse into one root.
  std::string out = (!p.empty() && p[0] == '/') ? "/" : "";
  for (const auto& part : components(p)) {
    if (part == ".") continue;
    if (!out.empty() && out.back() != '/') out += '/';
    out += part;
  }
  // An empty result, from "" or "./.", stands for the current folder.
  return out.empty() ? "." : out;
}

fs::path parent(const fs::path& p) {
  std::string normal = normalize(p.native());
  size_t slash = normal.rfind('/');
  // A path without a slash is a single relative name whose parent is ".".
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return normal.substr(0, slash);
}

std::string name(const fs::path& p) {
  std::string normal = normalize(p.native());
  if (normal == "." || normal == "/") return "";
  size_t slash = normal.rfind('/');
  return slash == std::string::npos ? normal : normal.substr(slash + 1);
}

std::string suffix(const fs::path& p) {
  std::string last = name(p);
  size_t dot = last.rfind('.');
  // For "a.tar.gz" the last dot is at 5, giving ".gz"; ".bashrc" (dot at 0) and "notes." (dot
  // last) give "".
  if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return "";
  return last.substr(dot);
}

std::string read_bytes(const fs::path& p, std::uintmax_t max_size) {
  const std::string& text = p.native();
  if (holds_nul(text)) throw ValueError("embedded null byte");
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; after the open,
  // only a regular file is read.
  int fd;
  do {
    fd = ::open(text.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) raise_os_error(errno, text);
  struct stat st {};
  // errno is saved before close runs, since close may overwrite it.
  const int stat_error = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (stat_error != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (stat_error != 0) raise_os_error(stat_error, text);
    if (S_ISDIR(st.st_mode)) raise_os_error(EISDIR, text);
    throw OSError(EINVAL, "Not a regular file: '" + text + "'", text);
  }
  auto too_large = [&] {
    ::close(fd);
    return OSError(
        EFBIG,
        "File too large: '" + text + "' holds more than " + std::to_string(max_size) + " bytes",
        text);
  };
  // A sparse 4 GiB file is refused here from its st_size alone, without reading a byte.
  if (static_cast<std::uintmax_t>(st.st_size) > max_size) throw too_large();

  std::string content;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error_number = errno;
      ::close(fd);
      raise_os_error(error_number, text);
    }
    if (n == 0) break;
    // This second check catches a file that grows past the limit after fstat.
    if (content.size() + static_cast<size_t>(n) > max_size) throw too_large();
    content.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

std::string read_text(const fs::path& p, std::uintmax_t max_size) {
  // The limit applies to the raw bytes, before any decoding.
  std::string content = read_bytes(p, max_size);
  check_utf8(content);  // throws UnicodeDecodeError on invalid bytes
  return content;
}

}  // namespace plovet::base::fsx
