// The size, time stamps and inode of a file, read without following a symbolic link anywhere on
// its path.

#include "talmeq_ostrel/sys/file_stat.hpp"

#include <atomic>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "plovet/base/unique_fd.hpp"
#include "talmeq_ostrel/sys/beneath.hpp"
#include "talmeq_ostrel/sys/parallel.hpp"

namespace talmeq_ostrel {

namespace {

// A run of paths in one folder: [first, end) of the list, the folder's length in each path.
struct Run {
  std::size_t first = 0;
  std::size_t end = 0;
  std::size_t folder_length = 0;  // up to the last "/", 0 for files right below the root
};

std::size_t folder_length(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash;
}

std::vector<Run> runs_of(const std::vector<std::string_view>& paths) {
  std::vector<Run> runs;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::size_t length = folder_length(paths[i]);
    if (!runs.empty() && runs.back().folder_length == length &&
        paths[runs.back().first].substr(0, length) == paths[i].substr(0, length)) {
      runs.back().end = i + 1;
    } else {
      runs.push_back({i, i + 1, length});
    }
  }
  return runs;
}

}  // namespace

namespace {

// The FileStat of `st` when it is a regular file's.
std::optional<FileStat> regular_file(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  auto nanoseconds = [](const struct timespec& t) {
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
  };
  return FileStat{st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
                  static_cast<std::int64_t>(st.st_ino)};
}

// stat_file, but folders on the way are followed when they are links (AT_SYMLINK_NOFOLLOW guards
// the last part of a path only).
std::optional<FileStat> stat_last_unfollowed(int dir_fd, const char* path) {
  struct stat st {};
  if (::fstatat(dir_fd, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return regular_file(st);
}

}  // namespace

std::optional<FileStat> stat_file(int dir_fd, const char* path) {
  // For a name right in `dir_fd`, guarding the last part is enough.
  if (std::strchr(path, '/') == nullptr) return stat_last_unfollowed(dir_fd, path);
  struct stat st {};
  plovet::base::UniqueFd fd = open_beneath(dir_fd, path, O_PATH | O_NOFOLLOW);
  if (!fd || ::fstat(fd.get(), &st) != 0) return std::nullopt;
  return regular_file(st);
}

namespace {

// The files of one folder from which looking them up from the open folder is cheaper than from
// the root: opening and closing the folder costs two calls of its own. In checked-out
// repositories, whose folders mostly hold a few files, looking up each from the root was about
// a tenth faster.
constexpr std::size_t kFilesWorthOpeningFolder = 8;

// Calls `seen(i, stat_file of paths[i])` for each of `paths` below `root_fd`, on `jobs` threads,
// the files of a folder looked up from that folder, opened once without following a link on its
// way (open_beneath); once `seen` returns false, no thread starts another folder. Unless `strict`,
// the files of a folder holding a few are looked up from the root with the last part of their path
// not followed (fstatat) and the folders on the way followed: cheaper, for a caller that knows
// otherwise that no folder became a link.
template <typename Seen>
void look_up_each(int root_fd, const std::vector<std::string_view>& paths, unsigned jobs,
                  bool strict, const Seen& seen) {
  std::vector<Run> runs = runs_of(paths);
  std::atomic<bool> going{true};
  parallel_for(runs.size(), jobs, [&](std::size_t r) {
    if (!going) return;
    const Run& run = runs[r];
    plovet::base::UniqueFd folder;
    int dir_fd = root_fd;
    std::size_t skip = 0;
    if (run.folder_length > 0 && (strict || run.end - run.first >= kFilesWorthOpeningFolder)) {
      std::string name(paths[run.first].substr(0, run.folder_length));
      folder = open_beneath(root_fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
      if (!folder) {  // the folder is gone, or a link stands on its way: so are its files
        for (std::size_t i = run.first; i < run.end && going; ++i)
          if (!seen(i, std::optional<FileStat>())) going = false;
        return;
      }
      dir_fd = folder.get();
      skip = run.folder_length + 1;
    }
    for (std::size_t i = run.first; i < run.end && going; ++i) {
      const char* path = paths[i].data() + skip;
      if (!seen(i, strict ? stat_file(dir_fd, path) : stat_last_unfollowed(dir_fd, path)))
        going = false;
    }
  });
}

}  // namespace

std::vector<std::optional<FileStat>> stat_files(int root_fd,
                                                const std::vector<std::string_view>& paths,
                                                unsigned jobs) {
  std::vector<std::optional<FileStat>> stats(paths.size());
  look_up_each(root_fd, paths, jobs, true, [&](std::size_t i, std::optional<FileStat> stat) {
    stats[i] = stat;
    return true;
  });
  return stats;
}

bool files_as_recorded(int root_fd, const std::vector<std::string_view>& paths,
                       const std::function<FileStat(std::size_t)>& recorded, unsigned jobs) {
  std::atomic<bool> same{true};
  look_up_each(root_fd, paths, jobs, false, [&](std::size_t i, std::optional<FileStat> stat) {
    if (stat != recorded(i)) same = false;
    return same.load();
  });
  return same;
}

}  // namespace talmeq_ostrel
