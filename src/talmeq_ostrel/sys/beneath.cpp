// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, and the walk that stands in for it.

#include "talmeq_ostrel/sys/beneath.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace talmeq_ostrel {

namespace {

using plovet::base::UniqueFd;

std::atomic<bool> g_walk{false};    // openat2 found missing or forbidden
std::atomic<int> g_forced_walk{0};  // ForceBeneathWalk objects alive

// Opens each folder of `path` with O_NOFOLLOW, then its last part with `flags` | O_NOFOLLOW.
UniqueFd walk(int dir_fd, const char* path, int flags, mode_t mode) {
  std::string_view rest(path);
  if (rest.starts_with('/')) {
    errno = EXDEV;
    return {};
  }
  UniqueFd folder;
  int at = dir_fd;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string part(rest.substr(0, slash));
    if (part == "..") {
      errno = EXDEV;
      return {};
    }
    if (slash == std::string_view::npos)
      return UniqueFd(::openat(at, part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    rest.remove_prefix(slash + 1);
    if (part.empty() || part == ".") continue;
    UniqueFd next(::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return {};
    folder = std::move(next);
    at = folder.get();
  }
}

}  // namespace

UniqueFd open_beneath(int dir_fd, const char* path, int flags, mode_t mode) {
  if (!g_walk.load(std::memory_order_relaxed) && g_forced_walk.load() == 0) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    long fd;
    do {
      fd = ::syscall(SYS_openat2, dir_fd, path, &how, sizeof how);
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return UniqueFd(static_cast<int>(fd));
    // EPERM: a filter forbids the call (it is never the answer for a permission of a file).
    g_walk = true;
  }
  return walk(dir_fd, path, flags, mode);
}

bool beneath_by_walk() { return g_walk.load() || g_forced_walk.load() > 0; }

ForceBeneathWalk::ForceBeneathWalk() { ++g_forced_walk; }
ForceBeneathWalk::~ForceBeneathWalk() { --g_forced_walk; }

}  // namespace talmeq_ostrel
