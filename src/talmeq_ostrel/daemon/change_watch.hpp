#pragma once
// Learning of changes in a work tree from the kernel (inotify) instead of looking at every file.
//
// The daemon keeps its index fresh. Refreshing on a timer costs a listing of the tree and a look
// at every file each turn, busy or not; with a watch on every folder of the tree it refreshes
// only after something changed. Folders made later are watched as they appear. When the kernel
// has no inotify, or its watches run out (fs.inotify.max_user_watches), the watch is broken and
// the caller polls instead.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "plovet/base/unique_fd.hpp"

namespace talmeq_ostrel::change_watch {

namespace fs = std::filesystem;

class ChangeWatch {
 public:
  // Watches every folder below `root` but the repository's .git and the index's own folder,
  // following no symbolic link. nullptr when inotify is missing or the watches run out.
  static std::unique_ptr<ChangeWatch> open(const fs::path& root);

  // Whether anything was made, written, moved, removed or had its attributes changed in a
  // watched folder since the last call (or since open); never waits. Folders made meanwhile are
  // watched from now on. True too when the kernel dropped events (its queue overflowed).
  bool changed();

  // Whether a folder made meanwhile could not be watched: changes in it go unseen, so the
  // caller must poll from now on.
  bool broken() const { return broken_; }

 private:
  ChangeWatch(fs::path root, plovet::base::UniqueFd fd)
      : root_(std::move(root)), fd_(std::move(fd)) {}
  // Adds a watch on `folder` and every folder below it; false when one cannot be added.
  bool watch_tree(const fs::path& folder);

  fs::path root_;
  plovet::base::UniqueFd fd_;
  std::unordered_map<int, fs::path> folders_;  // watch descriptor -> folder
  bool broken_ = false;
};

// When a refresh without a watch is due: `base` after the last one at least, and 20 times as long
// as the last one took, so that polling a large tree takes at most a twentieth of a core.
class PollTimer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit PollTimer(Clock::duration base) : base_(base) {}
  bool due(Clock::time_point now = Clock::now()) const { return now >= next_; }
  // A refresh that started at `start` has just ended.
  void refreshed(Clock::time_point start, Clock::time_point end = Clock::now()) {
    next_ = end + std::max(base_, 20 * (end - start));
  }

 private:
  Clock::duration base_;
  Clock::time_point next_{};
};

}  // namespace talmeq_ostrel::change_watch
