#pragma once
// An advisory lock that makes processes take turns at the read-modify-write of one file: an
// exclusive flock on a lock file beside it, held for the lifetime of the lock object. Only
// writers that take the same lock are kept apart; readers need none when the file is replaced
// atomically.

#include <filesystem>

#include "plovet/base/unique_fd.hpp"

namespace plovet::base {

class FileLock {
 public:
  // Opens the lock file `lock_path` (created when missing, mode 0666 less the umask; its folder
  // must exist) and waits until this process holds the exclusive lock on it. Throws the OSError
  // kind of a failure to open or lock it (FileNotFoundError for a missing folder, an ELOOP
  // OSError for a symbolic link, which is never followed), an OSError "Not a regular file" when
  // something else stands at `lock_path`, and ValueError for a path holding a NUL byte.
  explicit FileLock(const std::filesystem::path& lock_path);

  // Releases the lock. The lock file stays for the next writer: removing it would let two
  // writers lock two different files.
  ~FileLock() = default;

  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  UniqueFd fd_;
};

// The lock file that guards `file`: the sibling named after it with ".lock" appended
// ("state.json" -> "state.json.lock"). Never throws but for allocation.
std::filesystem::path lock_file_for(const std::filesystem::path& file);

}  // namespace plovet::base
