#pragma once
// The daemon's read-only connections to the index, shared by its connection threads.
//
// A connection reads the file it opened for as long as it lives, even once that file is no
// longer the one at .talmeq-ostrel/index.db (the folder was removed and the index built anew,
// or the file replaced). So each reader is tied to the file it opened (device and inode), and
// the pool looks at the path on every take(): as soon as another file stands there and holds a
// whole index (its first build committed), the readers of the old one are closed and readers of
// the new one handed out.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::daemon {

namespace fs = std::filesystem;

// Which file a path names: its device and inode.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
  // "<device>:<inode>", to tell answers worked out from different files apart.
  std::string text() const;
};

// The file at `path` (not following a link); nullopt when there is none.
std::optional<FileId> file_id(const fs::path& path);

// One read-only connection and the file it reads.
struct Reader {
  store::Db db;
  FileId file;
};

class ReaderPool {
 public:
  explicit ReaderPool(fs::path root) : root_(std::move(root)) {}
  // A reader of the index file at the path now: an idle one, or one opened for the call. While
  // no file is at the path, or the one there is not a whole index yet (removed, and being built
  // again), an idle reader of the last file serves. Throws store::StoreError when there is no
  // usable index to open, and store::TrackedIndexError when git tracks the index folder (a pull
  // brought an index in): then the idle readers are closed too, and nothing is answered until the
  // folder is out of git.
  Reader take();
  // Keeps `reader` for a later take(), unless its file is no longer the current one.
  void give_back(Reader reader);
  // Frees the pages the idle readers keep in memory, and closes the idle readers beyond
  // kKeptIdle: a burst of many clients at once leaves as many readers, each holding memory of
  // its own, that a quiet daemon has no use for.
  void release_memory();
  static constexpr std::size_t kKeptIdle = 4;

 private:
  // A new connection to the file at the path, and that file.
  Reader open_current();
  std::optional<FileId> current_file();

  fs::path root_;
  std::mutex mutex_;
  std::optional<FileId> current_;  // the file the idle readers read
  std::vector<Reader> idle_;
};

}  // namespace talmeq_ostrel::daemon
