// The inotify watch of a work tree: a watch on each folder, and the events read into changed paths.

#include "talmeq_ostrel/daemon/change_watch.hpp"

#include <cerrno>
#include <climits>
#include <set>
#include <string_view>

#include <sys/inotify.h>
#include <unistd.h>

#include "talmeq_ostrel/index/filelist.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::change_watch {

namespace {

constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR | IN_DONT_FOLLOW;

std::string child_path(const std::string& folder, const std::string& name) {
  return folder == "." ? name : folder + "/" + name;
}

// The folders right below `folder` (relative to `root`), no symbolic link among them.
void add_subfolders(const fs::path& root, const std::string& folder,
                    std::vector<std::string>& found) {
  std::error_code ec;
  for (fs::directory_iterator it(folder == "." ? root : root / folder,
                                 fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      found.push_back(child_path(folder, it->path().filename().string()));
  }
}

}  // namespace

std::unique_ptr<ChangeWatch> ChangeWatch::open(const fs::path& root) {
  plovet::base::UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd) return nullptr;
  std::unique_ptr<ChangeWatch> watch(
      new ChangeWatch(root, std::move(fd), filelist::in_git_work_tree(root)));
  if (!watch->watch_below({"."})) return nullptr;
  return watch;
}

std::vector<std::string> ChangeWatch::to_watch(std::vector<std::string> folders) const {
  // Git's own store and the index's folder never alter the index.
  std::erase_if(folders,
                [](const std::string& f) { return f == ".git" || f == store::INDEX_FOLDER; });
  std::set<std::string> ignored = filelist::ignored_folders(root_, by_git_, folders);
  std::erase_if(folders, [&ignored](const std::string& f) { return ignored.count(f) > 0; });
  return folders;
}

bool ChangeWatch::watch_below(std::vector<std::string> folders) {
  // Level by level, so that git is asked once a level which of the folders it ignores.
  while (!folders.empty()) {
    std::vector<std::string> below;
    for (const auto& folder : folders) {
      fs::path path = folder == "." ? root_ : root_ / folder;
      int wd = ::inotify_add_watch(fd_.get(), path.c_str(), kEvents);
      if (wd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == EACCES)) continue;  // gone
      if (wd < 0) return false;
      folders_[wd] = folder;  // a folder watched already keeps its descriptor: its path may move
      add_subfolders(root_, folder, below);
    }
    folders = to_watch(std::move(below));
  }
  return true;
}

void ChangeWatch::rewatch() {
  if (!watch_below({"."})) broken_ = true;
}

bool ChangeWatch::changed() {
  bool seen = false, walk_again = false;
  std::vector<std::string> made;  // folders made meanwhile: git is asked about them at once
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
      // Dropped events may have made folders; new ignore rules may let folders in.
      walk_again = walk_again || (event->mask & IN_Q_OVERFLOW) ||
                   (event->len > 0 && std::string_view(event->name) == ".gitignore");
      auto folder = folders_.find(event->wd);
      bool new_folder = (event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR);
      if (new_folder && folder != folders_.end() && event->len > 0)
        made.push_back(child_path(folder->second, event->name));
    }
  }
  if (walk_again)
    rewatch();
  else if (!made.empty() && !watch_below(to_watch(std::move(made))))
    broken_ = true;
  return seen;
}

}  // namespace talmeq_ostrel::change_watch
