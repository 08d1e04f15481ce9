// Kept files replaced whole through their folder's descriptor: written to a sibling made
// exclusively and renamed over the old one.

#include "talmeq_ostrel/store/kept_file.hpp"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::kept_file {

namespace {

// Makes the temporary `temp` in `folder` exclusively; a leftover of that name (from an ended
// process of the same id) is removed and the creation tried once more. -1 when it cannot be made.
int create_temporary(int folder, const std::string& temp) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(folder, temp.c_str(), kFlags, 0600);
  if (fd < 0 && errno == EEXIST && ::unlinkat(folder, temp.c_str(), 0) == 0)
    fd = ::openat(folder, temp.c_str(), kFlags, 0600);
  return fd;
}

}  // namespace

plovet::base::UniqueFd open_index_folder(const std::filesystem::path& root, bool create) {
  using plovet::base::UniqueFd;
  UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) return UniqueFd();
  std::string name(store::INDEX_FOLDER);
  if (create && ::mkdirat(root_fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
    return UniqueFd();
  return UniqueFd(
      ::openat(root_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool replace_at(int folder, const std::string& name,
                const std::function<void(std::ostream&)>& fill) {
  const std::string temp = name + "." + std::to_string(::getpid()) + ".tmp";
  int fd = create_temporary(folder, temp);
  if (fd < 0) return false;
  bool written = false;
  try {
    // The buffer owns the descriptor from here and closes it.
    __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::out | std::ios::binary);
    std::ostream out(&buffer);
    fill(out);
    out.flush();
    written = static_cast<bool>(out) && buffer.close() != nullptr;
  } catch (...) {
    ::unlinkat(folder, temp.c_str(), 0);
    throw;
  }
  if (written && ::renameat(folder, temp.c_str(), folder, name.c_str()) == 0) return true;
  ::unlinkat(folder, temp.c_str(), 0);
  return false;
}

}  // namespace talmeq_ostrel::kept_file
