#pragma once
// Learning of changes in a work tree from the kernel (inotify) instead of looking at every file.
//
// The daemon keeps its index fresh. Refreshing on a timer costs a listing of the tree and a look
// at every file each turn, busy or not; with a watch on every folder of the tree it refreshes
// only after something changed. Folders made later are watched as they appear. Folders the index
// leaves out (git's ignored ones, such as node_modules or target) are not watched: their bursts of
// changes would only fill the kernel's queue. When the queue overflows all the same, the events
// it dropped may have made folders that are not watched yet, so the whole tree is walked again
// and every folder in it watched. When the kernel has no inotify, or its watches run out
// (fs.inotify.max_user_watches), the watch is broken and the caller polls instead.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "plovet/base/unique_fd.hpp"

namespace talmeq_ostrel::change_watch {

namespace fs = std::filesystem;

class ChangeWatch {
 public:
  // Watches every folder below `root` but the repository's .git, the index's own folder and the
  // folders the index leaves out (filelist::ignored_folders), following no symbolic link.
  // nullptr when inotify is missing or the watches run out.
  static std::unique_ptr<ChangeWatch> open(const fs::path& root);

  // The inotify descriptor: readable (poll) when changed() has events to read.
  int fd() const { return fd_.get(); }

  // Whether anything was made, written, moved, removed or had its attributes changed in a
  // watched folder since the last call (or since open); never waits. Folders made meanwhile are
  // watched from now on. True too when the kernel dropped events (its queue overflowed): then the
  // tree is walked again (rewatch).
  bool changed();

  // Walks the tree again and watches every folder in it not watched yet, for when the ignore rules
  // may have changed (changed() does so itself after a change to a .gitignore file). A folder that
  // cannot be watched makes the watch broken.
  void rewatch();

  // Whether a folder made meanwhile could not be watched: changes in it go unseen, so the
  // caller must poll from now on.
  bool broken() const { return broken_; }

 private:
  ChangeWatch(fs::path root, plovet::base::UniqueFd fd, bool by_git)
      : root_(std::move(root)), fd_(std::move(fd)), by_git_(by_git) {}
  // Adds a watch on each of `folders` (relative to the root, "." the root itself) and on every
  // folder below them that is neither left out nor ignored; false when one cannot be added.
  bool watch_below(std::vector<std::string> folders);
  // Of `folders` (relative to the root), the ones to watch: not .git, the index's or ignored.
  std::vector<std::string> to_watch(std::vector<std::string> folders) const;

  fs::path root_;
  plovet::base::UniqueFd fd_;
  bool by_git_;                                   // git lists the tree (its ignore rules hold)
  std::unordered_map<int, std::string> folders_;  // watch descriptor -> folder, relative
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
