#include "plovet/core/utils.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string_view>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/folders.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/process.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/base/strings.hpp"
#include "plovet/base/unicode.hpp"

namespace plovet::core::utils {

namespace fsx = plovet::base::fsx;
namespace process = plovet::base::process;
namespace pyjson = plovet::base::pyjson;
using plovet::base::raise_os_error;

// ---------------------------------------------------------------------------------------------
// Repository root and git probes
// ---------------------------------------------------------------------------------------------

namespace {

bool holds_git(const fs::path& dir) { return fsx::exists(dir / ".git"); }

bool holds_root_marker(const fs::path& dir) {
  return holds_git(dir) || fsx::exists(dir / "memory");
}

// `text` with CR LF pairs and lone CRs turned into LF.
std::string unify_newlines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

fs::path get_repo_root(const std::optional<fs::path>& start_path) {
  const fs::path start = fsx::resolve(start_path.value_or("."));
  // The file-system root is its own parent; the loop stops before testing it.
  for (fs::path current = start; current != fsx::parent(current); current = fsx::parent(current)) {
    if (holds_root_marker(current)) return current;
  }
  return start;
}

fs::path under_repo_root(const fs::path& relative) {
  const fs::path root = get_repo_root();
  if (root == fsx::resolve(".")) return relative;
  return root / relative;
}

fs::path get_repo_root_or_parent(const fs::path& path) {
  fs::path repo_root = get_repo_root(path);
  if (holds_root_marker(repo_root)) return repo_root;
  return fsx::resolve(fsx::parent(path));
}

bool is_git_repo(const std::optional<fs::path>& path) {
  return holds_git(get_repo_root(path.value_or(".")));
}

bool has_git() {
  try {
    return process::run({"git", "rev-parse", "--is-inside-work-tree"}).exit_code == 0;
  } catch (const plovet::base::FileNotFoundError&) {
    return false;
  }
}

std::optional<std::string> run_command(const std::vector<std::string>& cmd,
                                       const std::optional<fs::path>& cwd, bool capture,
                                       bool check) {
  process::Options options;
  options.cwd = cwd;
  options.capture = capture;
  const process::Result result = process::run(cmd, options);
  if (capture) {
    // Both streams are read as text, so undecodable bytes in either one fail the call.
    plovet::base::check_utf8(result.out);
    plovet::base::check_utf8(result.err);
  }
  if (check && result.exit_code != 0) return std::nullopt;
  if (!capture) return std::nullopt;
  return plovet::base::trim(unify_newlines(result.out));
}

// ---------------------------------------------------------------------------------------------
// Chain identifiers, JSON and file helpers
// ---------------------------------------------------------------------------------------------

namespace {

// System calls would silently cut the path at a NUL byte and act on another file.
void require_no_nul(const std::string& path) {
  if (path.find('\0') != std::string::npos) throw plovet::base::ValueError("embedded null byte");
}

// The character encodings atomic_write can write.
enum class Encoding { kUtf8, kAscii };

Encoding encoding_named(const std::string& name) {
  std::string key = plovet::base::ascii_lower(name);
  for (char& c : key)
    if (c == '-' || c == ' ') c = '_';
  if (key == "utf_8" || key == "utf8" || key == "u8") return Encoding::kUtf8;
  if (key == "ascii" || key == "us_ascii") return Encoding::kAscii;
  throw plovet::base::LookupError("unknown encoding: " + name);
}

// Fails with UnicodeEncodeError when `content` cannot be written in `encoding`; the bytes to
// write are then `content` itself, since texts are held as UTF-8.
void check_encodable(const std::string& content, Encoding encoding) {
  if (encoding == Encoding::kUtf8) {
    if (!plovet::base::is_valid_utf8(content))
      throw plovet::base::UnicodeEncodeError(
          "'utf-8' codec can't encode the text: it is not valid UTF-8");
    return;
  }
  // Bytes that are not valid UTF-8 come out of the tolerant decode above U+007F as well.
  const std::u32string text = plovet::base::decode_utf8_lossy(content);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] < 0x80) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(text[i]));
    throw plovet::base::UnicodeEncodeError(std::string("'ascii' codec can't encode character ") +
                                           code + " in position " + std::to_string(i) +
                                           ": ordinal not in range(128)");
  }
}

// The permission bits of the regular file at `path` (links followed), or nullopt when there is
// none to keep.
std::optional<mode_t> permissions_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_mode & 0777;
}

// Writes all of `bytes` to `fd`; returns 0, or the errno value of the write that failed.
int write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// An output stream buffer onto a file descriptor, so a writer can stream straight into a file we
// opened ourselves. A failed write makes the stream bad; error() keeps its errno value.
class FdBuffer : public std::streambuf {
 public:
  explicit FdBuffer(int fd) : fd_(fd), buffer_(1 << 16) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type ch) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const std::string_view pending(pbase(), static_cast<size_t>(pptr() - pbase()));
    if (error_ == 0) error_ = write_all(fd_, pending);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
  }

  int fd_;
  int error_ = 0;
  std::vector<char> buffer_;
};

// A temporary file of this writer's own beside `target`: its open descriptor and its path.
struct OwnTemporary {
  int fd;
  std::string path;
};

// Creates a new file "<target>.<8 random hex digits>.tmp", as mkstemp does: exclusively, so an
// entry already there (another writer's temporary, a planted link) is never opened or removed;
// a name that is taken is drawn again. Throws the OSError kind of a failure (FileNotFoundError
// for a missing folder), or of the last of 100 names that were all taken.
OwnTemporary create_own_temporary(const std::string& target) {
  constexpr int kAttempts = 100;
  for (int attempt = 1;; ++attempt) {
    std::string path = target + "." + generate_chain_id() + ".tmp";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, std::move(path)};
    if (errno != EEXIST || attempt == kAttempts) raise_os_error(errno, path);
  }
}

// Gives the temporary the permission bits `mode` (when given), lets `fill` write its content
// through the descriptor, forces it to stable storage and closes it (also on failure).
void fill_temporary(const OwnTemporary& temp, std::optional<mode_t> mode,
                    const std::function<void(int)>& fill) {
  try {
    if (mode && ::fchmod(temp.fd, *mode) != 0) raise_os_error(errno, temp.path);
    fill(temp.fd);
    if (::fsync(temp.fd) != 0) raise_os_error(errno, temp.path);
  } catch (...) {
    ::close(temp.fd);
    throw;
  }
  if (::close(temp.fd) != 0) raise_os_error(errno, temp.path);
}

// Makes a completed rename in `folder` survive a crash. Best effort: the new content is already
// in place, and a folder that cannot be synced only weakens that guarantee.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The components of `p` in normal form; an absolute path starts with "/", "." has none.
std::vector<std::string> components_of(const fs::path& p) {
  std::string normal = fsx::normalize(p.native());
  std::vector<std::string> parts;
  if (normal[0] == '/') {
    parts.push_back("/");
    normal.erase(0, 1);
  }
  if (normal.empty() || normal == ".") return parts;
  for (auto& part : plovet::base::split(normal, "/")) parts.push_back(std::move(part));
  return parts;
}

}  // namespace

std::string generate_chain_id() {
  // The kernel's source, not OpenSSL's: every state write names a temporary with one, and
  // OpenSSL's generator first loads its configuration and builds its tables of algorithms,
  // which was half the work of a stage run.
  unsigned char bytes[4];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      throw plovet::base::OSError(
          error, std::string("secure random source failed: ") + std::strerror(error));
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string id;
  for (unsigned char byte : bytes) {
    id += kHexDigits[byte >> 4];
    id += kHexDigits[byte & 0x0f];
  }
  return id;
}

Value safe_json_loads(const std::optional<std::string>& text, const Value& default_value) {
  if (!text) return default_value;
  try {
    return pyjson::loads(*text);
  } catch (const plovet::base::JsonDecodeError&) {
    return default_value;
  }
}

std::string safe_json_dumps(const Value& obj, std::optional<int> indent) {
  try {
    return pyjson::dumps(obj, indent);
  } catch (const plovet::base::TypeError&) {
    return "{}";
  } catch (const plovet::base::ValueError&) {
    return "{}";
  }
}

namespace {

// A temporary of this writer's own, filled and closed, and the file it is to replace.
struct FilledTemporary {
  std::string path;
  std::string target;
};

// The first steps that atomic_write and atomic_write_stream share: `fill` writes the content into
// a fresh temporary of this call's own beside `path` (given its descriptor and path). Only that
// temporary is ever renamed or removed, so writers of one file never disturb each other. On a
// failure the temporary is removed and the error passes on.
FilledTemporary write_own_temporary(const fs::path& path,
                                    const std::function<void(int, const std::string&)>& fill) {
  const std::string target = fsx::normalize(path.native());
  require_no_nul(target);
  if (fsx::name(target).empty())
    throw plovet::base::ValueError("'" + path.native() + "' has an empty name");
  const std::optional<mode_t> mode = permissions_of(target);
  const OwnTemporary temp = create_own_temporary(target);
  try {
    fill_temporary(temp, mode, [&](int fd) { fill(fd, temp.path); });
  } catch (...) {
    if (::unlink(temp.path.c_str()) != 0 && errno != ENOENT) raise_os_error(errno, temp.path);
    throw;
  }
  return {temp.path, target};
}

// The last step: the filled temporary replaces its target, each rename putting one writer's
// complete content in place. A failed rename removes the temporary.
void put_in_place(const FilledTemporary& temp) {
  if (::rename(temp.path.c_str(), temp.target.c_str()) != 0) {
    const int error = errno;
    if (::unlink(temp.path.c_str()) != 0 && errno != ENOENT) raise_os_error(errno, temp.path);
    raise_os_error(error, temp.path);
  }
  sync_folder(fsx::parent(temp.target));
}

// The fill of a temporary with the bytes that `fill` writes onto a stream.
std::function<void(int, const std::string&)> stream_into(
    const std::function<void(std::ostream&)>& fill) {
  return [&fill](int fd, const std::string& temp) {
    FdBuffer buffer(fd);
    std::ostream out(&buffer);
    fill(out);
    out.flush();
    if (buffer.error() != 0) raise_os_error(buffer.error(), temp);
    if (!out) raise_os_error(EIO, temp);
  };
}

}  // namespace

void atomic_write(const fs::path& path, const std::string& content, const std::string& encoding) {
  put_in_place(write_own_temporary(path, [&](int fd, const std::string& temp) {
    check_encodable(content, encoding_named(encoding));
    if (int error_number = write_all(fd, content)) raise_os_error(error_number, temp);
  }));
}

void atomic_write_stream(const fs::path& path, const std::function<void(std::ostream&)>& fill) {
  put_in_place(write_own_temporary(path, stream_into(fill)));
}

void atomic_write_streams(const std::vector<StreamedFile>& files) {
  std::vector<FilledTemporary> written;
  try {
    for (const StreamedFile& file : files)
      written.push_back(write_own_temporary(file.path, stream_into(file.fill)));
  } catch (...) {
    for (const FilledTemporary& temp : written) ::unlink(temp.path.c_str());
    throw;
  }
  for (size_t i = 0; i < written.size(); ++i) {
    try {
      put_in_place(written[i]);
    } catch (...) {
      for (size_t rest = i + 1; rest < written.size(); ++rest) ::unlink(written[rest].path.c_str());
      throw;
    }
  }
}

Value get_file_info(const fs::path& path) {
  const std::string text = fsx::normalize(path.native());
  if (!fsx::exists(text)) return Value::object();
  struct stat st {};
  if (::stat(text.c_str(), &st) != 0) raise_os_error(errno, text);
  Value info = Value::object();
  info["path"] = text;
  info["name"] = fsx::name(text);
  info["extension"] = plovet::base::to_lower(fsx::suffix(text));
  info["size"] = static_cast<std::int64_t>(st.st_size);
  info["modified"] =
      static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
  info["is_file"] = fsx::is_file(text);
  info["is_dir"] = fsx::is_dir(text);
  return info;
}

fs::path ensure_dir(const fs::path& path) {
  plovet::base::make_folders(path);
  return path;
}

std::string get_relative_path(const fs::path& path, const std::optional<fs::path>& base) {
  const std::vector<std::string> path_parts = components_of(path);
  const std::vector<std::string> base_parts =
      components_of(base ? *base : fs::path(fsx::current_dir()));
  const bool under_base = base_parts.size() <= path_parts.size() &&
                          std::equal(base_parts.begin(), base_parts.end(), path_parts.begin());
  if (!under_base) return fsx::normalize(path.native());
  const std::vector<std::string> rest(
      path_parts.begin() + static_cast<std::ptrdiff_t>(base_parts.size()), path_parts.end());
  return rest.empty() ? "." : plovet::base::join(rest, "/");
}

std::int64_t count_lines(const fs::path& path) {
  const fs::path file = fsx::normalize(path.native());
  if (!fsx::exists(file) || !fsx::is_file(file)) return 0;
  try {
    return static_cast<std::int64_t>(plovet::base::split_lines(fsx::read_text(file)).size());
  } catch (const std::exception&) {
    // Unreadable or undecodable content counts as no lines.
    return 0;
  }
}

}  // namespace plovet::core::utils
