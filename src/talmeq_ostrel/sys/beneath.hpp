#pragma once
// Opening files of the tree without following a link anywhere on the way. A checked-out tree can
// hold links (committed, or a folder replaced by one after it was indexed): a file reached through
// one is not a file of the tree, and reading it would serve whatever the link points at.

#include <sys/types.h>

#include "plovet/base/unique_fd.hpp"

namespace talmeq_ostrel {

// `path` (relative, "/"-separated) below the open folder `dir_fd`, opened with `flags` (O_CLOEXEC
// added) when no part of it is a link and it neither starts with "/" nor climbs out of `dir_fd`
// with ".." (the walk refuses any ".."): a link among its folders makes it fail; a link as its last
// part too, unless `flags` holds O_PATH and O_NOFOLLOW, which open the link itself. Returns an
// empty descriptor with errno set otherwise. Uses openat2 (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS)
// where the kernel has it, else walks the folders one by one, each opened with O_NOFOLLOW.
plovet::base::UniqueFd open_beneath(int dir_fd, const char* path, int flags, mode_t mode = 0);

// Whether the fallback walk serves open_beneath (no openat2 in this kernel, or it is forbidden).
bool beneath_by_walk();

// For tests: makes open_beneath walk the folders as it does without openat2 while alive.
class ForceBeneathWalk {
 public:
  ForceBeneathWalk();
  ~ForceBeneathWalk();
  ForceBeneathWalk(const ForceBeneathWalk&) = delete;
  ForceBeneathWalk& operator=(const ForceBeneathWalk&) = delete;
};

}  // namespace talmeq_ostrel
