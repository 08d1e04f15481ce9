#pragma once
// Building and refreshing the index of a repository.
//
// A refresh lists the files (filelist), compares their size and modification time with what
// the store holds, and re-reads only the files that were added or changed; removed files leave
// the store. Changed source files go to ctags (in parallel batches) while their imports are
// parsed; then everything is written in one transaction, imports are resolved against the new
// file set, and the counts that index-status reports are kept in the meta table. A refresh that
// finds nothing changed writes nothing.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "plovet/base/unique_fd.hpp"

#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::indexer {

namespace fs = std::filesystem;

// How long a writer waits for the writers' lock at most, and what it says meanwhile.
struct LockWait {
  std::chrono::milliseconds limit = std::chrono::minutes(5);
  // Called every SAY_EVERY of the wait with a line that names the holder and the time waited
  // ("the index is being written by process 4711 (for 40 s); waited 10 s of at most 300 s").
  std::function<void(const std::string&)> say = {};
  static constexpr std::chrono::seconds SAY_EVERY{10};
};

// The writers' lock was held by another process for all of LockWait::limit.
struct LockBusy : store::StoreError {
  using store::StoreError::StoreError;
};

// The writers' lock of a root: an flock on <root>/.talmeq-ostrel/index.lock, held while an index
// is built or refreshed, so two processes never write at once. Its holder writes its process id
// and the time it took the lock into the file ("<pid> <seconds since the epoch>\n", each number
// padded with spaces to 20 characters), so a waiter can say who holds it and since when.
class WriterLock {
 public:
  // Waits for the lock, as `wait` says. Throws LockBusy when another process held it all that
  // time, store::StoreError when the lock file cannot be opened.
  static WriterLock acquire(const fs::path& root, const LockWait& wait = {});
  // Takes the lock when it is free; nullopt when another process holds it.
  static std::optional<WriterLock> try_acquire(const fs::path& root);

 private:
  explicit WriterLock(plovet::base::UniqueFd fd) : fd_(std::move(fd)) {}
  plovet::base::UniqueFd fd_;
};

struct Options {
  bool full = false;  // forget what is stored and index every file again
  unsigned jobs = 0;  // parallel ctags runs; 0: one per two processors (at least two)
  // Set from another thread to end the refresh early: it is looked at between files and between
  // ctags batches, and a refresh that finds it set throws Cancelled without writing anything.
  const std::atomic<bool>* stop = nullptr;
};

// A refresh ended early by Options::stop; the index is left as it was.
struct Cancelled : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Report {
  std::size_t files = 0;  // files in the index afterwards
  std::size_t added = 0;
  std::size_t changed = 0;
  std::size_t removed = 0;
  std::size_t symbols = 0;  // symbols in the index afterwards
  bool ctags_available = true;
  // Files whose ctags run failed twice: stored without symbols and read again by the next
  // refresh; ctags_failure says why ("" when every run succeeded).
  std::size_t unparsed = 0;
  std::string ctags_failure;
};

// Builds or refreshes the index of `root` (which must be a folder). The caller holds the
// WriterLock; copy folders a killed refresh left in the index folder go first. A failing ctags does
// not make it throw: see Report::ctags_failure. When SQLite finds the index damaged on the way and
// quick_check confirms it, the index is built afresh. Throws store::StoreError for any other
// database failure (a full disk, an I/O error), leaving the index as it was, the OSError kinds for
// a root that cannot be read, and Cancelled when Options::stop was set.
Report refresh(const fs::path& root, const Options& options = {});

// refresh() for a caller that reads the index next: when the record of the tree shows that nothing
// changed, `reader` is given the connection that found so (it read the index's version), sparing
// the caller a second open and check of the index; otherwise `reader` is left empty. Throws as
// refresh() does.
Report refresh_for_reading(const fs::path& root, std::optional<store::Db>& reader);

// refresh() under the writers' lock, waiting for it as `wait` says (throws LockBusy when it stays
// held).
Report refresh_locked(const fs::path& root, const Options& options = {}, const LockWait& wait = {});

// Who holds the writers' lock and for how long.
struct LockHolder {
  // "the index is being written by process N (for S s)", with ", which is stopped" when that
  // process is stopped (a signal, a debugger).
  std::string text;
  long long seconds = 0;  // since it took the lock
};

// The holder of the writers' lock of `root`, when another process holds it; nullopt when the lock
// is free or cannot be looked at.
std::optional<LockHolder> lock_holder(const fs::path& root);

// The version of the index of `root` that `db` reads: "<device>:<inode>/<generation>". An index
// built anew starts its generations again, so the identity of its file is part of the version.
// Throws store::StoreError when the generation cannot be read.
std::string index_version(const store::Db& db, const fs::path& root);

// `seconds` since the epoch as "YYYY-MM-DDTHH:MM:SSZ" (UTC).
std::string iso_utc(long long seconds);

// Meta keys the refresh writes and index-status reads.
inline constexpr const char* META_LAST_INDEXED = "last_indexed";
inline constexpr const char* META_FILES = "files_indexed";
inline constexpr const char* META_SYMBOLS = "symbols_indexed";
inline constexpr const char* META_LANGUAGES = "languages";          // JSON object language -> files
inline constexpr const char* META_CTAGS = "ctags";                  // "ok", "missing" or "failed"
inline constexpr const char* META_CTAGS_FAILURE = "ctags_failure";  // Report::ctags_failure
// JSON {count, paths}: the text files too large for search-code (over filetext::MAX_FILE_SIZE),
// the first TOO_LARGE_LISTED of them by path. Their identifiers are counted all the same.
inline constexpr const char* META_TOO_LARGE = "too_large";
inline constexpr std::size_t TOO_LARGE_LISTED = 5;
// JSON {count, paths}: the files left out of the index because their names are not valid UTF-8
// (filelist::Listing::skipped), the first TOO_LARGE_LISTED of them by path, each byte that is not
// UTF-8 shown as the character of that number.
inline constexpr const char* META_SKIPPED = "skipped_files";
// JSON {count, vendored, generated, minified}: how many files are not the project's own code
// (vendored::Classifier), in all and by origin. They stay indexed; get-dead-code leaves them out.
inline constexpr const char* META_OUT_OF_SCOPE = "vendored_or_generated";
// A counter every refresh that writes adds one to: an answer worked out at one generation holds
// while the index stays at it.
inline constexpr const char* META_GENERATION = "generation";

}  // namespace talmeq_ostrel::indexer
