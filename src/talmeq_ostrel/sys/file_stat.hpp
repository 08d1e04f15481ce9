#pragma once
// What the index knows of a file without reading it: its size and modification time.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace talmeq_ostrel {

struct FileStat {
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const FileStat&) const = default;
};

// The regular file `path` (NUL-terminated) below the open folder `dir_fd`; nullopt when it is
// missing or is not a regular file. A symbolic link is never followed, so nothing outside the
// tree is looked at.
std::optional<FileStat> stat_file(int dir_fd, const char* path);

// Threads that look files up: measured on 5,000 files, more only wait on each other.
inline constexpr unsigned STAT_JOBS = 4;

// stat_file of each of `paths` below the open folder `root_fd`, in the same order, on `jobs`
// threads. Each view must be followed by a NUL byte in memory (as a std::string's is). Sorted
// paths are looked up fastest: the files of one folder are looked up from that folder, so the
// kernel walks each folder's path once.
std::vector<std::optional<FileStat>> stat_files(int root_fd,
                                                const std::vector<std::string_view>& paths,
                                                unsigned jobs = STAT_JOBS);

}  // namespace talmeq_ostrel
