#pragma once
// The index store: one SQLite database in write-ahead-log mode at
// <root>/.talmeq-ostrel/index.db, beside a .gitignore of its own ("*") so the folder never shows
// in `git status`. A database written by another schema version is thrown away and rebuilt.
//
// Tables (paths are "/"-separated and relative to the root):
//   meta(key, value)                      schema_version, last_indexed, counts, ctags state
//   files(id, path, language, size, mtime_ns, ctime_ns, inode, is_binary, is_test, component,
//         symbol_count, unparsed)         unparsed: 1 while ctags failed on the file, so the next
//                                         refresh reads its symbols again; ctime_ns -1 for a
//                                         file stamped while it was listed, read again next time
//   symbols(id, file_id, name, fqn, kind, line, end_line, scope, scope_kind, signature, access,
//           language)
//   inherits(symbol_id, parent)           the raw parent names ctags reports, in order
//   imports(id, file_id, module, line, resolved_file_id, external)
//   occurrences(file_id, name, count)     identifier counts of each text file (extras.hpp)
//   endpoints(id, file_id, method, path, handler, line, framework)   declared HTTP routes

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace talmeq_ostrel::store {

namespace fs = std::filesystem;

// Raised for every SQLite failure; what() carries SQLite's message. damaged() is true only when
// SQLite said the file is not a database or is corrupt, or the file holds what the tool did not
// write (Db::open): a full disk, an I/O error, a lock held too
// long or a lack of memory or descriptors say nothing about the index, which stays as it is.
struct StoreError : std::runtime_error {
  explicit StoreError(const std::string& message, bool damaged = false)
      : std::runtime_error(message), damaged_(damaged) {}
  bool damaged() const { return damaged_; }

 private:
  bool damaged_;
};

// Raised when git tracks files in the index folder: such an index came with the repository and
// may have been written by anyone, so the tool neither reads nor rebuilds it.
struct TrackedIndexError : StoreError {
  using StoreError::StoreError;
};

// The version of the schema and of what the index holds: an index of another version is built
// again. 9: the files of the languages read with a grammar (Swift, Scala, Vue, Svelte) have
// symbols, and the kinds, parents and routes of the language rules changed with it. 10: parents
// named through an alias in TypeScript, JavaScript, C# and Rust are the types imported. 11: the
// dependencies between components that build files declare (declared_dependencies).
inline constexpr int SCHEMA_VERSION = 11;

// The index's own folder below the root of a repository.
inline constexpr std::string_view INDEX_FOLDER = ".talmeq-ostrel";

// <root>/.talmeq-ostrel, the index database and the writers' lock file.
fs::path index_dir(const fs::path& root);
fs::path database_path(const fs::path& root);
fs::path lock_path(const fs::path& root);
// Where a full build writes the index before it takes the index's place (Db::create_apart).
fs::path building_path(const fs::path& root);

// Makes <root>/.talmeq-ostrel, with a .gitignore that keeps it out of git, when it is missing.
// Throws StoreError when something else (a link, a file) takes its place or it cannot be made.
void make_index_dir(const fs::path& root);

// Throws TrackedIndexError when git, run in `root`, lists any file below the index folder (it
// tracks them: the folder's own .gitignore keeps every other file out of git's lists). Outside a
// work tree, or without git, nothing is tracked and nothing is thrown.
void refuse_tracked_index_dir(const fs::path& root);

// One prepared statement. Parameters are numbered from 1, columns from 0.
class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& other) noexcept;

  Stmt& bind(int index, std::int64_t value);
  Stmt& bind(int index, std::string_view value);
  Stmt& bind(int index, const std::optional<std::int64_t>& value);  // nullopt binds NULL
  // Binds the text `value` without copying it, for the many rows of a bulk write: its characters
  // must stay as they are, where they are, until the statement is reset (run() resets it).
  Stmt& bind_unchanged(int index, std::string_view value);
  // Advances to the next row: true while there is one, false at the end. Throws StoreError.
  bool step();
  // step() for statements that return no rows, then reset() so they can run again.
  void run();
  // Clears the bindings and rewinds, ready for the next use.
  void reset();

  std::int64_t int_at(int column) const;
  std::string text_at(int column) const;
  // The text of `column` without a copy: valid until the next step(), reset() or the statement's
  // end, whichever comes first.
  std::string_view text_view_at(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Whether an open of the index asks git whether it tracks the index folder
// (refuse_tracked_index_dir).
enum class Tracked {
  check,    // asks, unless this process found the same index file untracked before
  checked,  // the caller knows git's files are as they were when a writer asked (the record of
            // the tree says so), so nothing git brought in stands there
};

// One connection to the index database.
class Db {
 public:
  // Opens (and for a writer creates) the database of `root`. A writer makes the folder with
  // its .gitignore, throws TrackedIndexError when git tracks files in it
  // (refuse_tracked_index_dir), turns on WAL, and rebuilds the tables when the stored schema
  // version differs; a file that SQLite finds damaged, or that holds anything the tool did not
  // write (StoreError::damaged), is removed and made afresh. Any other failure throws StoreError
  // and leaves every file as it was. A reader opens read-only and throws StoreError when there is
  // no usable index, damaged() when it holds anything the tool did not write: a table, index,
  // trigger or view other than its own, or a file path that starts with "/", climbs with ".." or is
  // empty. Both run with SQLite's defensive mode on and the schema untrusted, and wait up to 10 s
  // for a lock held by another connection. A root whose index file's path is too long for SQLite
  // (over 504 bytes) throws StoreError saying so. Readers refuse a tracked index folder too
  // (TrackedIndexError), as `tracked` says: an index that a checkout or pull brought in is never
  // read, whoever opens it.
  static Db open(const fs::path& root, bool writer, Tracked tracked = Tracked::check);
  // A database of its own at building_path(root), for a full build to fill while readers go on
  // reading the index: any file a build that did not finish left there is removed first, and the
  // new one has the current schema without the indexes create_symbol_indexes makes, no journal
  // (a failed build is removed, remove_built_apart, and never read) and no syncs until
  // put_in_place. Makes the folder and refuses a tracked one as open(root, true) does; throws
  // StoreError when the file cannot be made.
  static Db create_apart(const fs::path& root);
  ~Db();
  Db(Db&& other) noexcept;
  Db& operator=(Db&& other) noexcept;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void exec(std::string_view sql);
  Stmt prepare(std::string_view sql) const { return Stmt(db_, sql); }
  std::int64_t last_insert_id() const;

  // The value of `key` in the meta table, nullopt when absent.
  std::optional<std::string> meta(std::string_view key) const;
  void set_meta(std::string_view key, std::string_view value);

  // Frees what this connection keeps of the database's pages in memory (it reads them again when
  // it needs them).
  void release_memory();

 private:
  explicit Db(sqlite3* db) : db_(db) {}
  friend void put_in_place(Db built, const fs::path& root);
  sqlite3* db_ = nullptr;
};

// Puts the database `built` (create_apart, its writes committed) in place of the index of `root`,
// closing its connection: it is switched to WAL and synced, the -wal and -shm files of the index
// it replaces are removed (they belong to that file: a reader of the new one must not find
// them), and it is renamed over the index. Readers that have the old index open go on reading it
// (the daemon's pool moves to the new file). Throws StoreError when a step fails; the index is
// then the old one.
void put_in_place(Db built, const fs::path& root);

// Removes what a build apart left at building_path(root), with its -wal and -shm files.
void remove_built_apart(const fs::path& root);

// Runs SQLite's quick_check over the index of `root` and, when it reports damage, removes the
// database with its -wal and -shm files (the next writer builds it afresh) and returns true.
// Returns false, touching nothing, when the check passes or cannot run (a full disk, a lock).
bool remove_if_damaged(const fs::path& root);

// The indexes of the symbols, their parents and the identifier counts: dropped before a bulk write
// and created again after it.
void drop_symbol_indexes(Db& db);
void create_symbol_indexes(Db& db);
// The index of the identifier counts alone (one of create_symbol_indexes'), for a bulk write that
// has stored every count while the symbols are still to come.
void create_occurrences_index(Db& db);

// Turns foreign-key checks off for the life of the object (outside any transaction, where SQLite
// ignores the switch). A full build empties every table itself, and without the checks SQLite
// empties a table in one step instead of deleting and checking row by row.
class ForeignKeysOff {
 public:
  explicit ForeignKeysOff(Db& db);
  ~ForeignKeysOff();
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;

 private:
  Db& db_;
};

// A transaction that rolls back unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Db& db);
  ~Transaction();
  void commit();

 private:
  Db& db_;
  bool done_ = false;
};

}  // namespace talmeq_ostrel::store
