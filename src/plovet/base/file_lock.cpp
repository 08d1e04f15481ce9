/*
 * Takes an exclusive flock on a lock file, which it creates when missing. It refuses a symbolic
 * link or anything that is not a regular file, and it retries the open and the lock when
 * interrupted by a signal.
 */
#include "plovet/base/file_lock.hpp"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "plovet/base/errors.hpp"

namespace plovet::base {

FileLock::FileLock(const std::filesystem::path& lock_path) {
  const std::string& text = lock_path.native();
  if (text.find('\0') != std::string::npos) throw ValueError("embedded null byte");
  int fd;
  do {
    // O_NOFOLLOW makes a symbolic link fail with ELOOP. O_NONBLOCK stops the open of a FIFO from
    // blocking, so the fstat check below can refuse it.
    fd = ::open(text.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) raise_os_error(errno, text);
  fd_.reset(fd);

  struct stat st {};
  if (::fstat(fd, &st) != 0) raise_os_error(errno, text);
  if (!S_ISREG(st.st_mode)) throw OSError(EINVAL, "Not a regular file: '" + text + "'", text);
  // Without LOCK_NB this blocks until the lock is granted; only a signal interruption is retried.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) raise_os_error(errno, text);
  }
}

std::filesystem::path lock_file_for(const std::filesystem::path& file) {
  std::filesystem::path lock = file;
  lock += ".lock";
  return lock;
}

}  // namespace plovet::base
