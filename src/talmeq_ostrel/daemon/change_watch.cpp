// The inotify watch of a work tree: a watch on each folder, and the events read into changed paths.

#include "talmeq_ostrel/daemon/change_watch.hpp"

#include <cerrno>
#include <climits>

#include <sys/inotify.h>
#include <unistd.h>

#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::change_watch {

namespace {

constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR | IN_DONT_FOLLOW;

// Folders whose changes never alter the index: git's own store and the index's folder.
bool unwatched(const fs::path& folder, const fs::path& root) {
  return folder.parent_path() == root &&
         (folder.filename() == ".git" || folder.filename() == store::INDEX_FOLDER);
}

}  // namespace

std::unique_ptr<ChangeWatch> ChangeWatch::open(const fs::path& root) {
  plovet::base::UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd) return nullptr;
  std::unique_ptr<ChangeWatch> watch(new ChangeWatch(root, std::move(fd)));
  if (!watch->watch_tree(root)) return nullptr;
  return watch;
}

bool ChangeWatch::watch_tree(const fs::path& folder) {
  if (unwatched(folder, root_)) return true;
  int wd = ::inotify_add_watch(fd_.get(), folder.c_str(), kEvents);
  if (wd < 0) return errno == ENOENT || errno == ENOTDIR || errno == EACCES;  // gone or closed
  folders_[wd] = folder;
  std::error_code ec;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec) && !watch_tree(it->path())) return false;
  }
  return true;
}

bool ChangeWatch::changed() {
  bool seen = false;
  alignas(inotify_event) char buf[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
  while (true) {
    ssize_t n = ::read(fd_.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_IGNORED) {
        folders_.erase(event->wd);
        continue;
      }
      seen = true;
      auto folder = folders_.find(event->wd);
      bool new_folder = (event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR);
      if (new_folder && folder != folders_.end() && event->len > 0 &&
          !watch_tree(folder->second / event->name))
        broken_ = true;
    }
  }
  return seen;
}

}  // namespace talmeq_ostrel::change_watch
