// The pool of read-only index connections the daemon's threads take and give back, opened anew
// when another index file stands at the index's path.

#include "talmeq_ostrel/daemon/readers.hpp"

#include <sys/stat.h>

#include "talmeq_ostrel/index/indexer.hpp"

namespace talmeq_ostrel::daemon {

std::string FileId::text() const { return std::to_string(device) + ":" + std::to_string(inode); }

std::optional<FileId> file_id(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

Reader ReaderPool::take() {
  std::optional<FileId> now = file_id(store::database_path(root_));
  if (now && now != current_file()) {
    // Another file stands at the path: it takes over once it holds a whole index. Until then
    // (the refresh that builds it has not committed) the readers of the old one go on serving.
    try {
      Reader fresh = open_current();
      if (fresh.db.meta(indexer::META_LAST_INDEXED)) {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.clear();
        current_ = fresh.file;
        return fresh;
      }
    } catch (const store::TrackedIndexError&) {
      // An index git brought in: the readers of the old file must not go on either.
      std::lock_guard<std::mutex> lock(mutex_);
      idle_.clear();
      current_.reset();
      throw;
    } catch (const store::StoreError&) {
      // Not a usable index yet.
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      Reader reader = std::move(idle_.back());
      idle_.pop_back();
      return reader;
    }
  }
  return open_current();
}

std::optional<FileId> ReaderPool::current_file() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

void ReaderPool::give_back(Reader reader) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (reader.file == current_) idle_.push_back(std::move(reader));
}

Reader ReaderPool::open_current() {
  // The file is looked at before and after the open: when both agree, the connection reads it.
  fs::path path = store::database_path(root_);
  for (int attempt = 0;; ++attempt) {
    std::optional<FileId> before = file_id(path);
    store::Db db = store::Db::open(root_, false);
    std::optional<FileId> after = file_id(path);
    if ((before && before == after) || attempt == 2) {
      FileId file = after.value_or(before.value_or(FileId{}));
      std::lock_guard<std::mutex> lock(mutex_);
      if (!current_) current_ = file;
      return Reader{std::move(db), file};
    }
  }
}

void ReaderPool::release_memory() {
  std::vector<Reader> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (idle_.size() > kKeptIdle) {
      closing.push_back(std::move(idle_.back()));
      idle_.pop_back();
    }
    for (Reader& reader : idle_) reader.db.release_memory();
  }
  closing.clear();  // outside the lock: closing a connection frees all it holds
}

}  // namespace talmeq_ostrel::daemon
