#pragma once
// What the index knows of a file without reading it: its size, modification and change times and
// inode.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace talmeq_ostrel {

// A file as the index saw it. A rewrite that keeps the size and puts the modification time back
// (touch -r, cp -p, tar x) still changes the change time (st_ctime, which no program can set) or
// the inode, so all four are compared.
struct FileStat {
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  std::int64_t inode = 0;
  bool operator==(const FileStat&) const = default;

  // The change time of a file recorded as changed: no file system reports it, so the record
  // never matches the file again.
  static constexpr std::int64_t CHANGED = -1;
  // Whether the file was stamped at or after `time` (nanoseconds of the file system's clock):
  // a change made in the same tick of that clock would keep every stamp as it is.
  bool stamped_since(std::int64_t time) const { return mtime_ns >= time || ctime_ns >= time; }
};

// The regular file `path` (NUL-terminated, relative) below the open folder `dir_fd`; nullopt when
// it is missing or is not a regular file. A symbolic link is never followed, neither as the last
// part of the path nor among its folders (open_beneath), so nothing outside the tree is looked at.
std::optional<FileStat> stat_file(int dir_fd, const char* path);

// Threads that look files up: measured on 5,000 files, more only wait on each other.
inline constexpr unsigned STAT_JOBS = 4;

// stat_file of each of `paths` below the open folder `root_fd`, in the same order, on `jobs`
// threads. Each view must be followed by a NUL byte in memory (as a std::string's is). Sorted
// paths are looked up fastest: the files of a folder are looked up from that folder, opened once,
// so the kernel walks its path once.
std::vector<std::optional<FileStat>> stat_files(int root_fd,
                                                const std::vector<std::string_view>& paths,
                                                unsigned jobs = STAT_JOBS);

// Whether each of `paths` below the open folder `root_fd` is a regular file whose stat_file is
// `recorded(i)`, looked up as stat_files does, without holding what it finds; once one differs, no
// more are looked up. `recorded` is called on the looking threads. Cheaper than stat_files: the
// files of a folder holding a few are looked up from the root, a link among their folders followed,
// so the caller must know otherwise that no folder became a link (the record of the tree holds the
// times of the folders, whose entries such a link changes).
bool files_as_recorded(int root_fd, const std::vector<std::string_view>& paths,
                       const std::function<FileStat(std::size_t)>& recorded,
                       unsigned jobs = STAT_JOBS);

}  // namespace talmeq_ostrel
