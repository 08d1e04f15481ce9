// The record of a git work tree beside the index: written after a refresh, and checked against
// the tree's folders, files and git's settings to tell that nothing changed.

#include "talmeq_ostrel/store/tree_snapshot.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plovet/base/unicode.hpp"
#include "plovet/base/unique_fd.hpp"
#include "talmeq_ostrel/store/kept_file.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/sys/git.hpp"
#include "talmeq_ostrel/sys/parallel.hpp"

namespace talmeq_ostrel::tree_snapshot {

namespace {

using plovet::base::UniqueFd;

constexpr std::string_view kFormat = "talmeq-ostrel tree 2";
// Variables with which git takes its repository, index or settings from the environment.
constexpr std::array<const char*, 10> kGitVariables{
    "GIT_DIR",          "GIT_WORK_TREE",        "GIT_INDEX_FILE",    "GIT_COMMON_DIR",
    "GIT_CONFIG",       "GIT_CONFIG_GLOBAL",    "GIT_CONFIG_SYSTEM", "GIT_CONFIG_NOSYSTEM",
    "GIT_CONFIG_COUNT", "GIT_CONFIG_PARAMETERS"};

// What the record keeps of an entry. A file of git's that does not exist has size -1.
using Seen = FileStat;

// An entry read back from the record; its path is a view into the record's text, followed there
// by the NUL that ends its field.
struct Recorded {
  char kind = 'f';
  Seen seen;
  std::string_view path;
};

constexpr const char* kRecordName = "tree";

fs::path record_path(const fs::path& root) { return store::index_dir(root) / kRecordName; }

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool git_set_from_environment() {
  for (const char* name : kGitVariables)
    if (std::getenv(name)) return true;
  return false;
}

std::int64_t nanoseconds(const struct timespec& t) {
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// A folder (kind 'd', never through a link, size 0) or a file of git's (kind 'g', through links,
// as git reads it) as it is now; nullopt for a folder that is not there.
std::optional<Seen> look_up(int root_fd, char kind, const char* path) {
  struct stat st {};
  if (kind == 'd') {
    if (::fstatat(root_fd, path, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
      return std::nullopt;
    return Seen{0, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
                static_cast<std::int64_t>(st.st_ino)};
  }
  if (::fstatat(root_fd, path, &st, 0) != 0) return Seen{-1, 0, 0, 0};
  return Seen{st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
              static_cast<std::int64_t>(st.st_ino)};
}

// The pieces of `text` between NUL bytes, without empty ones.
std::vector<std::string> nul_separated(std::string_view text) {
  std::vector<std::string> pieces = plovet::base::split(text, std::string_view("\0", 1));
  std::erase(pieces, "");
  return pieces;
}

// The files of git's that decide what it lists: its index, info/exclude, the repository's,
// the user's and the system's settings (which name the user's ignore file) and that ignore file.
std::optional<std::set<std::string>> git_files(const fs::path& root) {
  auto paths = git::run(root, {"rev-parse", "--git-path", "index", "--git-path", "info/exclude",
                               "--git-path", "config", "--git-path", "config.worktree"});
  auto settings = git::run(root, {"config", "--list", "--show-origin", "-z"});
  if (!paths || !settings) return std::nullopt;
  std::vector<std::string> lines = plovet::base::split_lines(*paths);
  std::set<std::string> files(lines.begin(), lines.end());
  std::string home = variable("HOME");
  std::string config_home = variable("XDG_CONFIG_HOME");
  if (config_home.empty() && !home.empty()) config_home = home + "/.config";
  files.insert("/etc/gitconfig");
  if (!home.empty()) files.insert(home + "/.gitconfig");
  if (!config_home.empty()) {
    files.insert(config_home + "/git/config");
    files.insert(config_home + "/git/ignore");
  }
  // `--show-origin -z`: "file:<path>" NUL "<key>\n<value>" NUL, for every setting.
  std::vector<std::string> fields = nul_separated(*settings);
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    if (fields[i].starts_with("file:")) files.insert(fields[i].substr(5));
    std::string_view setting = fields[i + 1];
    std::size_t newline = setting.find('\n');
    if (newline == std::string_view::npos) continue;
    std::string key(setting.substr(0, newline));
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key != "core.excludesfile") continue;
    std::string value(setting.substr(newline + 1));
    if (value.starts_with("~/") && !home.empty()) value = home + value.substr(1);
    files.insert(value);
  }
  return files;
}

std::string child_path(const std::string& folder, const std::string& name) {
  return folder == "." ? name : folder + "/" + name;
}

// The folders right below `folder`, but .git and the index's own folder, and whether `folder`
// holds a .git entry of its own (a repository nested in the tree, which git does not enter).
std::vector<std::string> subfolders(int root_fd, const std::string& folder, bool& nested_repo) {
  std::vector<std::string> found;
  nested_repo = false;
  int fd = ::openat(root_fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return found;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return found;
  }
  while (const dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name == ".git") {
      nested_repo = folder != ".";
      continue;
    }
    std::string path = child_path(folder, name);
    if (path == store::INDEX_FOLDER) continue;
    bool is_dir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      is_dir =
          ::fstatat(root_fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (is_dir) found.push_back(std::move(path));
  }
  ::closedir(dir);
  return found;
}

// The folders whose entries decide what git lists: each one holding a listed file, the ones above
// it, and every folder below those that git does not ignore (one that is empty, or holds ignored
// files only, is where a new file would otherwise appear unseen). Ignored folders and repositories
// nested in the tree are not entered.
std::optional<std::set<std::string>> folders_of(const fs::path& root, int root_fd,
                                                const std::map<std::string, FileStat>& files) {
  std::set<std::string> holding{"."};
  for (const auto& [path, stat] : files)
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      holding.insert(path.substr(0, slash));
  std::set<std::string> folders = holding;
  std::vector<std::string> to_read(holding.begin(), holding.end());
  while (!to_read.empty()) {
    std::vector<std::string> candidates;
    for (const auto& folder : to_read) {
      bool nested = false;
      std::vector<std::string> below = subfolders(root_fd, folder, nested);
      if (nested && !holding.count(folder)) continue;
      for (auto& sub : below)
        if (!folders.count(sub)) candidates.push_back(std::move(sub));
    }
    auto ignored = git::ignored_folders(root, candidates);
    if (!ignored) return std::nullopt;
    to_read.clear();
    for (auto& folder : candidates)
      if (!ignored->count(folder) && folders.insert(folder).second) to_read.push_back(folder);
  }
  return folders;
}

// One entry's field in the record, without its NUL.
std::string field_of(char kind, const Seen& seen, std::string_view path) {
  return std::string(1, kind) + " " + std::to_string(seen.size) + " " +
         std::to_string(seen.mtime_ns) + " " + std::to_string(seen.ctime_ns) + " " +
         std::to_string(seen.inode) + " " + std::string(path);
}

// The whole record file, mapped read-only: a process that only checks the tree reads the record of
// every file, and a mapping spares it zeroing and copying a buffer of that size.
class RecordText {
 public:
  // The record of `root`; empty() when it cannot be read.
  explicit RecordText(const fs::path& root) {
    UniqueFd fd(::open(record_path(root).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
    void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                       MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
    if (map == MAP_FAILED) return;
    text_ = std::string_view(static_cast<const char*>(map), static_cast<std::size_t>(st.st_size));
  }
  ~RecordText() {
    if (!text_.empty()) ::munmap(const_cast<char*>(text_.data()), text_.size());
  }
  RecordText(const RecordText&) = delete;
  RecordText& operator=(const RecordText&) = delete;

  bool empty() const { return text_.empty(); }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// The head of the record of `root`: its fields up to and including the first entry that is not a
// file of git's (or the whole record), NUL-terminated. Git's files come first in the record, and
// the daemon looks at them every turn while the record of a large tree runs to megabytes, so the
// file is read piece by piece and only as far as needed. Empty when it cannot be read.
std::string record_head(const fs::path& root) {
  constexpr std::size_t kHeadFields = 4;  // the format, the index version, $HOME, $XDG_CONFIG_HOME
  UniqueFd fd(::open(record_path(root).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::string text;
  std::size_t field_start = 0, fields = 0;
  char piece[4096];
  while (true) {
    ssize_t n = ::read(fd.get(), piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) return text;
    text.append(piece, static_cast<std::size_t>(n));
    for (std::size_t end; (end = text.find('\0', field_start)) != std::string::npos;
         field_start = end + 1) {
      if (++fields > kHeadFields && text[field_start] != 'g') {
        text.resize(end + 1);
        return text;
      }
    }
  }
}

// The fields of `text` up to each NUL.
std::vector<std::string_view> fields_of(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string_view::npos) return {};  // cut short
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// Takes the field up to the next NUL from the front of `rest` into `field`; false when `rest` holds
// no whole field (a record cut short).
bool next_field(std::string_view& rest, std::string_view& field) {
  std::size_t end = rest.find('\0');
  if (end == std::string_view::npos) return false;
  field = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return true;
}

std::optional<Recorded> parse_entry(std::string_view field) {
  Recorded e;
  if (field.size() < 2 || field[1] != ' ') return std::nullopt;
  e.kind = field[0];
  const char* p = field.data() + 2;
  const char* end = field.data() + field.size();
  for (std::int64_t* number : {&e.seen.size, &e.seen.mtime_ns, &e.seen.ctime_ns, &e.seen.inode}) {
    auto [next, ec] = std::from_chars(p, end, *number);
    if (ec != std::errc() || next == end || *next != ' ') return std::nullopt;
    p = next + 1;
  }
  e.path = std::string_view(p, static_cast<std::size_t>(end - p));
  return e;
}

// Whether the folder or file of git's `e` is as recorded; one recorded as changed never is.
bool unchanged(int root_fd, const Recorded& e) {
  return look_up(root_fd, e.kind, e.path.data()) == e.seen;
}

// Whether every folder and file of git's of `entries` is as recorded, looked up on STAT_JOBS
// threads: a large tree has thousands of folders.
bool all_unchanged(int root_fd, const std::vector<Recorded>& entries) {
  constexpr std::size_t kBlock = 256;
  std::atomic<bool> changed{false};
  parallel_for((entries.size() + kBlock - 1) / kBlock, STAT_JOBS, [&](std::size_t block) {
    std::size_t end = std::min(entries.size(), (block + 1) * kBlock);
    for (std::size_t i = block * kBlock; i < end && !changed; ++i)
      if (!unchanged(root_fd, entries[i])) changed = true;
  });
  return !changed;
}

}  // namespace

void record(const fs::path& root, const std::string& version,
            const std::map<std::string, FileStat>& files,
            std::optional<std::int64_t> listing_began) noexcept {
  write(root, version, entries(root, files, listing_began));
}

std::optional<std::string> entries(const fs::path& root,
                                   const std::map<std::string, FileStat>& files,
                                   std::optional<std::int64_t> listing_began) noexcept {
  try {
    if (!listing_began || git_set_from_environment()) return std::nullopt;
    UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd) return std::nullopt;
    auto git = git_files(root);
    auto folders = git ? folders_of(root, root_fd.get(), files) : std::nullopt;
    if (!folders) return std::nullopt;
    std::string text;
    auto add = [&](char kind, const std::string& path) {
      std::optional<Seen> seen = look_up(root_fd.get(), kind, path.c_str());
      if (!seen) return false;
      if (seen->stamped_since(*listing_began)) seen->ctime_ns = FileStat::CHANGED;
      text.append(field_of(kind, *seen, path)).push_back('\0');
      return true;
    };
    for (const auto& path : *git) add('g', path);
    for (const auto& folder : *folders)
      if (!add('d', folder)) return std::nullopt;  // gone already: a change
    for (const auto& [path, stat] : files) {
      Seen seen = stat;
      if (seen.stamped_since(*listing_began)) seen.ctime_ns = FileStat::CHANGED;
      text.append(field_of('f', seen, path)).push_back('\0');
    }
    return text;
  } catch (...) {
    return std::nullopt;  // without a record the next process lists the tree
  }
}

void write(const fs::path& root, const std::string& version,
           const std::optional<std::string>& entries) noexcept {
  try {
    UniqueFd folder = kept_file::open_index_folder(root, false);
    if (!folder) return;
    ::unlinkat(folder.get(), kRecordName, 0);
    if (!entries) return;
    std::string head;
    for (std::string_view field : {std::string_view(kFormat), std::string_view(version)})
      head.append(field).push_back('\0');
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
      head.append(variable(name)).push_back('\0');
    kept_file::replace_at(folder.get(), kRecordName,
                          [&](std::ostream& out) { out << head << *entries; });
  } catch (...) {
    // Without a record the next process lists the tree.
  }
}

std::optional<std::int64_t> touch_lock_file(const fs::path& root) noexcept {
  std::string lock = store::lock_path(root).string();
  struct stat st {};
  if (::utimensat(AT_FDCWD, lock.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::lstat(lock.c_str(), &st) != 0)
    return std::nullopt;
  return nanoseconds(st.st_mtim);
}

bool git_files_changed(const fs::path& root) noexcept {
  try {
    if (git_set_from_environment()) return false;
    std::string head = record_head(root);
    std::vector<std::string_view> fields = fields_of(head);
    if (fields.size() < 4 || fields[0] != kFormat) return false;
    UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd) return false;
    // Git's files come first in the record.
    for (std::size_t i = 4; i < fields.size(); ++i) {
      std::optional<Recorded> e = parse_entry(fields[i]);
      if (!e || e->kind != 'g') break;
      if (!unchanged(root_fd.get(), *e)) return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

std::optional<std::string> unchanged_version(const fs::path& root) noexcept {
  try {
    if (git_set_from_environment()) return std::nullopt;
    RecordText record(root);
    // The fields are read one after another rather than listed first: a process that only checks
    // the tree holds as little as it can of a record of every file.
    std::string_view rest = record.text();
    std::array<std::string_view, 4> head;
    for (std::string_view& field : head)
      if (!next_field(rest, field)) return std::nullopt;
    if (head[0] != kFormat || head[2] != variable("HOME") || head[3] != variable("XDG_CONFIG_HOME"))
      return std::nullopt;
    UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd) return std::nullopt;
    // Git's files and the folders first: they are fewer, and an added file shows there.
    std::vector<Recorded> others;
    std::vector<std::string_view> paths;
    std::vector<FileStat> seen;
    std::string_view field;
    while (!rest.empty()) {
      std::optional<Recorded> e;
      if (!next_field(rest, field) || !(e = parse_entry(field))) return std::nullopt;
      if (e->kind != 'f') {
        others.push_back(*e);
        continue;
      }
      paths.push_back(e->path);
      seen.push_back(e->seen);
    }
    if (!all_unchanged(root_fd.get(), others)) return std::nullopt;
    if (!files_as_recorded(root_fd.get(), paths, [&](std::size_t i) { return seen[i]; }))
      return std::nullopt;
    return std::string(head[1]);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace talmeq_ostrel::tree_snapshot
