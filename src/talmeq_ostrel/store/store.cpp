// The SQLite index store: its folder, schema, connections, statements and meta values.

#include "talmeq_ostrel/store/store.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "plovet/base/unique_fd.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/sys/git.hpp"

namespace talmeq_ostrel::store {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE files(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  language TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  ctime_ns INTEGER NOT NULL DEFAULT 0,
  inode INTEGER NOT NULL DEFAULT 0,
  is_binary INTEGER NOT NULL,
  is_test INTEGER NOT NULL,
  component TEXT NOT NULL DEFAULT '',
  symbol_count INTEGER NOT NULL DEFAULT 0,
  unparsed INTEGER NOT NULL DEFAULT 0,
  minified INTEGER NOT NULL DEFAULT 0,
  origin TEXT NOT NULL DEFAULT '');
CREATE TABLE symbols(
  id INTEGER PRIMARY KEY,
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fqn TEXT NOT NULL,
  kind TEXT NOT NULL,
  line INTEGER NOT NULL,
  end_line INTEGER,
  scope TEXT NOT NULL,
  scope_kind TEXT NOT NULL,
  signature TEXT NOT NULL,
  access TEXT NOT NULL,
  language TEXT NOT NULL);
CREATE TABLE inherits(
  symbol_id INTEGER NOT NULL REFERENCES symbols(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  parent TEXT NOT NULL);
CREATE TABLE imports(
  id INTEGER PRIMARY KEY,
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  module TEXT NOT NULL,
  line INTEGER NOT NULL,
  resolved_file_id INTEGER REFERENCES files(id) ON DELETE SET NULL,
  external INTEGER NOT NULL);
CREATE INDEX imports_file ON imports(file_id);
CREATE INDEX imports_resolved ON imports(resolved_file_id);
CREATE TABLE occurrences(
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY(file_id, name)) WITHOUT ROWID;
CREATE TABLE endpoints(
  id INTEGER PRIMARY KEY,
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  method TEXT NOT NULL,
  path TEXT NOT NULL,
  handler TEXT NOT NULL,
  line INTEGER NOT NULL,
  framework TEXT NOT NULL);
CREATE INDEX endpoints_file ON endpoints(file_id);
CREATE TABLE declared_dependencies(
  source TEXT NOT NULL,
  target TEXT NOT NULL,
  PRIMARY KEY(source, target)) WITHOUT ROWID;
)sql";

constexpr const char* kSymbolIndexes = R"sql(
CREATE INDEX IF NOT EXISTS symbols_name ON symbols(name);
CREATE INDEX IF NOT EXISTS symbols_fqn ON symbols(fqn);
CREATE INDEX IF NOT EXISTS symbols_file ON symbols(file_id, line);
CREATE INDEX IF NOT EXISTS symbols_kind ON symbols(kind, name);
CREATE INDEX IF NOT EXISTS inherits_symbol ON inherits(symbol_id);
CREATE INDEX IF NOT EXISTS inherits_parent ON inherits(parent);
)sql";
// The identifier counts' index, built apart in a bulk write (create_occurrences_index) and
// otherwise with the symbol indexes.
constexpr const char* kOccurrencesIndex =
    "CREATE INDEX IF NOT EXISTS occurrences_name ON occurrences(name, count)";

// Whether the result code `rc` says the file is not a database or is corrupt.
bool is_damage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// SQLite's message, with the system's when the file system failed it ("disk I/O error" alone
// does not say that the disk is full).
std::string message_of(sqlite3* db, int rc) {
  if (!db) return "out of memory";
  std::string message = sqlite3_errmsg(db);
  int primary = rc & 0xff;
  int system = sqlite3_system_errno(db);
  if ((primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN) &&
      system != 0)
    message += std::string(" (") + std::strerror(system) + ")";
  return message;
}

[[noreturn]] void fail(sqlite3* db, int rc, std::string_view what) {
  throw StoreError(std::string(what) + ": " + message_of(db, rc), is_damage(rc));
}

void check(sqlite3* db, int rc, std::string_view what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) fail(db, rc, what);
}

int user_version(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  check(db, sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr), "schema version");
  int rc = sqlite3_step(stmt);
  int version = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
  sqlite3_finalize(stmt);
  check(db, rc, "schema version");
  return version;
}

// SQLite takes file paths of at most 512 bytes, the name of the database's journal included:
// the database's own path may have at most this many.
constexpr std::size_t kMaxDatabasePath = 504;

// Throws StoreError when the path of the database `file` is too long for SQLite.
void check_path_length(const fs::path& file) {
  std::size_t length = fs::absolute(file).string().size();
  if (length > kMaxDatabasePath)
    throw StoreError("the repository's path is too long for its index: the index file " +
                     file.string() + " would have a path of " + std::to_string(length) +
                     " bytes, and SQLite opens at most " + std::to_string(kMaxDatabasePath));
}

sqlite3* open_connection(const fs::path& file, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string message = message_of(db, rc);
    sqlite3_close(db);
    throw StoreError("cannot open " + file.string() + ": " + message, is_damage(rc));
  }
  // The file may come from elsewhere: its schema gets no say in what SQL functions run, and
  // SQL cannot write the file's own structures directly.
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_busy_timeout(db, 10000);
  sqlite3_extended_result_codes(db, 0);
  return db;
}

// One object of a schema: its type, name, table and the SQL that made it (empty for SQLite's own
// automatic indexes).
using SchemaObject = std::tuple<std::string, std::string, std::string, std::string>;

std::set<SchemaObject> schema_objects(sqlite3* db) {
  std::set<SchemaObject> objects;
  sqlite3_stmt* stmt = nullptr;
  check(db,
        sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema",
                           -1, &stmt, nullptr),
        "schema");
  auto text = [&](int column) {
    const unsigned char* value = sqlite3_column_text(stmt, column);
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
  };
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
    objects.emplace(text(0), text(1), text(2), text(3));
  sqlite3_finalize(stmt);
  check(db, rc, "schema");
  return objects;
}

// The objects that `statements` (CREATE TABLE and CREATE INDEX statements, each ended by ";" or
// by the end of the text) make, as SQLite records them: the statement's own text from "CREATE" on,
// without "IF NOT EXISTS" (SQLite keeps the text from the object's name on), the statements'
// white space otherwise as written.
void add_recorded_objects(std::string_view statements, std::set<SchemaObject>& objects) {
  constexpr std::string_view kIfNotExists = "IF NOT EXISTS ";
  constexpr std::string_view kSpace = " \n";
  while (!statements.empty()) {
    std::size_t end = std::min(statements.find(';'), statements.size());
    std::string sql(statements.substr(0, end));
    statements.remove_prefix(std::min(end + 1, statements.size()));
    sql.erase(0, std::min(sql.find_first_not_of(kSpace), sql.size()));
    sql.erase(sql.find_last_not_of(kSpace) + 1);
    if (sql.empty()) continue;
    if (std::size_t at = sql.find(kIfNotExists); at != std::string::npos)
      sql.erase(at, kIfNotExists.size());
    // "CREATE TABLE name(...": the table; "CREATE INDEX name ON table(...": the index.
    bool table = sql.starts_with("CREATE TABLE ");
    std::size_t name_at = sql.find(' ', 7) + 1;
    std::string name = sql.substr(name_at, sql.find_first_of(" (", name_at) - name_at);
    std::string on = name;
    if (!table) {
      std::size_t on_at = sql.find(" ON ") + 4;
      on = sql.substr(on_at, sql.find('(', on_at) - on_at);
    }
    objects.emplace(table ? "table" : "index", name, on, sql);
  }
}

// The objects this tool creates, as SQLite records them in sqlite_schema (add_recorded_objects),
// and the index SQLite makes of its own for the one UNIQUE column, files.path. Every open of an
// index compares its schema with these, so a difference shows at once in any test that opens one.
const std::set<SchemaObject>& own_objects() {
  static const std::set<SchemaObject> objects = [] {
    std::set<SchemaObject> made{{"index", "sqlite_autoindex_files_1", "files", ""}};
    for (const char* statements : {kSchema, kSymbolIndexes, kOccurrencesIndex})
      add_recorded_objects(statements, made);
    return made;
  }();
  return objects;
}

// Whether `path`, joined to the root, would name something outside it: it is empty, starts with
// "/" or has a ".." component.
bool leaves_root(std::string_view path) {
  if (path.empty() || path.front() == '/') return true;
  for (std::size_t at = path.find(".."); at != std::string_view::npos;
       at = path.find("..", at + 1)) {
    bool starts_part = at == 0 || path[at - 1] == '/';
    bool ends_part = at + 2 == path.size() || path[at + 2] == '/';
    if (starts_part && ends_part) return true;
  }
  return false;
}

// Whether some stored file path leaves the root (leaves_root). Read from the paths' own index and
// checked here rather than by patterns in SQL: a reader opens the index once per command-line
// query, and SQLite matching five patterns against every path cost several times the reading.
bool holds_outside_path(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  check(db, sqlite3_prepare_v2(db, "SELECT path FROM files", -1, &stmt, nullptr), "check paths");
  int rc;
  bool outside = false;
  while (!outside && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0));
    outside = !text || leaves_root(std::string_view(text, bytes));
  }
  sqlite3_finalize(stmt);
  if (!outside) check(db, rc, "check paths");
  return outside;
}

// Whether the database holds only what this tool writes: no object it did not create (a trigger,
// a view or a table put there by anyone else would run or answer in place of its own) and no file
// path outside the root.
bool holds_only_own_content(sqlite3* db) {
  const std::set<SchemaObject>& own = own_objects();
  bool has_files = false;
  for (const SchemaObject& object : schema_objects(db)) {
    // SQLite's own counter table, made for any table with AUTOINCREMENT and never dropped.
    if (std::get<1>(object) == "sqlite_sequence") continue;
    if (!own.contains(object)) return false;
    has_files = has_files || std::get<1>(object) == "files";
  }
  return !has_files || !holds_outside_path(db);
}

// The error for a database holding what this tool did not write: "damaged", so that a writer
// removes it and builds the index afresh.
[[noreturn]] void reject_foreign(const fs::path& file) {
  throw StoreError(file.string() +
                       " holds tables, triggers, views or paths that talmeq-ostrel "
                       "did not write",
                   true);
}

// Whether `file` lies on a file system mounted read-only.
bool on_read_only_mount(const fs::path& file) {
  struct statvfs vfs {};
  return ::statvfs(file.parent_path().c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
}

// A reader of the database `file` on a read-only file system, where SQLite cannot make the
// files that a reader of a WAL database shares with writers: since no writer can change it there,
// SQLite reads it as immutable.
sqlite3* open_immutable(const fs::path& file) {
  std::string uri = "file:";
  for (unsigned char c : fs::absolute(file).string()) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c >= 0x7f) {
      static const char digits[] = "0123456789ABCDEF";
      uri += '%';
      uri += digits[c >> 4];
      uri += digits[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return open_connection(fs::path(uri + "?immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

void remove_database_files(const fs::path& file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    ::unlink((file.string() + suffix).c_str());
}

// Drops every table of an older schema and creates the current one, in one transaction.
void rebuild_schema(sqlite3* db) {
  check(db, sqlite3_exec(db, "PRAGMA foreign_keys=OFF; BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
        "rebuild");
  for (const char* table : {"declared_dependencies", "endpoints", "occurrences", "imports",
                            "inherits", "symbols", "files", "meta"}) {
    std::string sql = std::string("DROP TABLE IF EXISTS ") + table;
    check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), "rebuild");
  }
  check(db, sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr), "create schema");
  check(db, sqlite3_exec(db, kSymbolIndexes, nullptr, nullptr, nullptr), "create schema");
  check(db, sqlite3_exec(db, kOccurrencesIndex, nullptr, nullptr, nullptr), "create schema");
  std::string version = "PRAGMA user_version=" + std::to_string(SCHEMA_VERSION) + "; COMMIT";
  check(db, sqlite3_exec(db, version.c_str(), nullptr, nullptr, nullptr), "rebuild");
}

// The settings of every connection that writes: foreign keys checked, and a 32 MiB cache (which
// also bounds the sorter that builds the symbol indexes) that keeps a full index of 12,000 files
// well under 200 MiB; twice as much made it no faster.
void configure_writer(sqlite3* db) {
  check(db,
        sqlite3_exec(db,
                     "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; "
                     "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-32768; PRAGMA threads=4; "
                     "PRAGMA secure_delete=OFF",
                     nullptr, nullptr, nullptr),
        "configure");
}

// Turns on WAL and brings the schema of the writer's connection to the current version.
void prepare_writer(sqlite3* db, const fs::path& file) {
  // The page size counts only for a new file: larger pages make fewer of them to write, free
  // and checkpoint in a full build.
  check(
      db,
      sqlite3_exec(db, "PRAGMA page_size=8192; PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr),
      "cannot open " + file.string());
  if (user_version(db) != SCHEMA_VERSION) rebuild_schema(db);
  if (!holds_only_own_content(db)) reject_foreign(file);
  configure_writer(db);
}

// Opens the writer's connection. A file SQLite finds damaged is removed and made afresh, once;
// any other failure (a full disk, an I/O error, a lock, no memory) leaves every file as it was.
sqlite3* open_writer(const fs::path& file) {
  for (int attempt = 0;; ++attempt) {
    sqlite3* db = open_connection(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
      prepare_writer(db, file);
      return db;
    } catch (const StoreError& e) {
      sqlite3_close(db);
      if (!e.damaged() || attempt > 0) throw;
      remove_database_files(file);
    }
  }
}

}  // namespace

fs::path index_dir(const fs::path& root) { return root / INDEX_FOLDER; }
fs::path database_path(const fs::path& root) { return index_dir(root) / "index.db"; }
fs::path lock_path(const fs::path& root) { return index_dir(root) / "index.lock"; }
fs::path building_path(const fs::path& root) { return index_dir(root) / "index.db.new"; }

void make_index_dir(const fs::path& root) {
  // A link planted in a repository would send the database elsewhere.
  fs::path dir = index_dir(root);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw StoreError(dir.string() + " exists and is not a folder");
  } else if (errno != ENOENT || ::mkdir(dir.c_str(), 0700) != 0) {
    if (errno != EEXIST)
      throw StoreError("cannot create " + dir.string() + ": " + std::strerror(errno));
  }
  fs::path ignore = dir / ".gitignore";
  int fd = ::open(ignore.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const char text[] = "# Written by talmeq-ostrel: nothing here belongs in git.\n*\n";
    bool written = ::write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1);
    ::close(fd);
    if (!written) throw StoreError("cannot write " + ignore.string());
  }
}

void refuse_tracked_index_dir(const fs::path& root) {
  std::optional<std::string> tracked =
      git::run(root, {"ls-files", "-z", "--", std::string(INDEX_FOLDER)});
  if (tracked && !tracked->empty())
    throw TrackedIndexError("git tracks files in " + index_dir(root).string() +
                            ": an index that comes with the repository is never used; remove it "
                            "from git with `git rm -r --cached " +
                            std::string(INDEX_FOLDER) + "` and run the command again");
}

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
  check(db, sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr),
        "prepare");
}
Stmt::~Stmt() { sqlite3_finalize(stmt_); }
Stmt::Stmt(Stmt&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

Stmt& Stmt::bind(int index, std::int64_t value) {
  check(db_, sqlite3_bind_int64(stmt_, index, value), "bind");
  return *this;
}
Stmt& Stmt::bind(int index, std::string_view value) {
  check(db_,
        sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT),
        "bind");
  return *this;
}
Stmt& Stmt::bind_unchanged(int index, std::string_view value) {
  check(
      db_,
      sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC),
      "bind");
  return *this;
}
Stmt& Stmt::bind(int index, const std::optional<std::int64_t>& value) {
  if (value) return bind(index, *value);
  check(db_, sqlite3_bind_null(stmt_, index), "bind");
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  std::string message = message_of(db_, rc);
  sqlite3_reset(stmt_);
  throw StoreError("query: " + message, is_damage(rc));
}
void Stmt::run() {
  while (step()) {
  }
  reset();
}
void Stmt::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::int64_t Stmt::int_at(int column) const { return sqlite3_column_int64(stmt_, column); }
std::string Stmt::text_at(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (!text) return "";
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}
std::string_view Stmt::text_view_at(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text),
          static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}
bool Stmt::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

namespace {

// The index file a process last found untracked for each root, as lstat saw it, and git's own
// index as it was then: a file that git put there (a checkout, a pull) is another file, or the
// same one changed (its change time), and a file that git came to track since (`git add`, the
// end of a pull that wrote the file first) changed git's index.
struct CheckedFile {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t ctime_ns = 0;
  ino_t git_index_inode = 0;
  std::int64_t git_index_ctime_ns = 0;
  bool operator==(const CheckedFile&) const = default;
};

std::int64_t ctime_ns_of(const struct stat& st) {
  return std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
}

// git's own index of the work tree at `root`: `.git/index`, or the index in the folder that a
// `.git` file names (a linked work tree, a submodule); empty when `.git` is neither.
fs::path git_index_of(const fs::path& root) {
  const fs::path dot_git = root / ".git";
  std::error_code ec;
  if (fs::is_directory(dot_git, ec)) return dot_git / "index";
  // A regular file of the work tree, never through a link, and of a bounded size.
  std::optional<std::string> text = filetext::read_indexed(root, ".git");
  if (!text || !text->starts_with("gitdir: ")) return {};
  fs::path dir = text->substr(8, text->find('\n') - 8);
  return (dir.is_absolute() ? dir : root / dir) / "index";
}

std::optional<CheckedFile> checked_file_of(const fs::path& root, const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return std::nullopt;
  CheckedFile checked{st.st_dev, st.st_ino, ctime_ns_of(st)};
  const fs::path git_index = git_index_of(root);
  if (!git_index.empty() && ::stat(git_index.c_str(), &st) == 0) {
    checked.git_index_inode = st.st_ino;
    checked.git_index_ctime_ns = ctime_ns_of(st);
  }
  return checked;
}

std::mutex g_checked_mutex;
std::map<std::string, CheckedFile>& checked_files() {
  static auto* files = new std::map<std::string, CheckedFile>();
  return *files;
}

// Every open passes here: refuse_tracked_index_dir, asked of git again for each index file the
// process has not yet found untracked (and always for a writer).
void refuse_tracked(const fs::path& root, const fs::path& file, bool always) {
  std::optional<CheckedFile> now = checked_file_of(root, file);
  if (!always && now) {
    std::lock_guard<std::mutex> lock(g_checked_mutex);
    auto it = checked_files().find(root.string());
    if (it != checked_files().end() && it->second == *now) return;
  }
  refuse_tracked_index_dir(root);
  if (!now) return;
  std::lock_guard<std::mutex> lock(g_checked_mutex);
  checked_files()[root.string()] = *now;
}

}  // namespace

Db Db::open(const fs::path& root, bool writer, Tracked tracked) {
  fs::path file = database_path(root);
  check_path_length(file);
  if (writer) {
    make_index_dir(root);
    refuse_tracked(root, file, true);
    return Db(open_writer(file));
  }
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw StoreError("no index at " + file.string());
  if (tracked == Tracked::check) refuse_tracked(root, file, false);
  auto open_reader = [&file](bool immutable) {
    Db reader(immutable ? open_immutable(file) : open_connection(file, SQLITE_OPEN_READONLY));
    if (user_version(reader.db_) != SCHEMA_VERSION)
      throw StoreError("the index at " + file.string() + " is of another version");
    if (!holds_only_own_content(reader.db_)) reject_foreign(file);
    // Sorts and temporary tables in memory, as a writer's: a reader answers with no byte left on
    // the disk, where a temporary file could not be made.
    check(reader.db_,
          sqlite3_exec(reader.db_, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr),
          "configure");
    return reader;
  };
  try {
    return open_reader(false);
  } catch (const StoreError& e) {
    if (e.damaged() || !on_read_only_mount(file)) throw;
  }
  return open_reader(true);
}

Db Db::create_apart(const fs::path& root) {
  fs::path file = building_path(root);
  check_path_length(file);
  make_index_dir(root);
  refuse_tracked_index_dir(root);
  remove_database_files(file);
  Db built(open_connection(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  std::string schema = "PRAGMA page_size=8192; PRAGMA journal_mode=OFF; BEGIN; " +
                       std::string(kSchema) +
                       "PRAGMA user_version=" + std::to_string(SCHEMA_VERSION) + "; COMMIT";
  check(built.db_, sqlite3_exec(built.db_, schema.c_str(), nullptr, nullptr, nullptr),
        "cannot create " + file.string());
  configure_writer(built.db_);
  built.exec("PRAGMA synchronous=OFF");
  return built;
}

namespace {

// Flushes what was written to `file` (a file, or a folder for the names in it) to the disk.
void sync_path(const fs::path& file) {
  plovet::base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0)
    throw StoreError("cannot sync " + file.string() + ": " + std::strerror(errno));
}

}  // namespace

void put_in_place(Db built, const fs::path& root) {
  fs::path from = building_path(root), to = database_path(root);
  built.exec("PRAGMA journal_mode=WAL");
  sqlite3_close(built.db_);  // the last connection: the log is emptied and removed
  built.db_ = nullptr;
  sync_path(from);
  for (const char* suffix : {"-wal", "-shm"}) {
    fs::path old = to.string() + suffix;
    if (::unlink(old.c_str()) != 0 && errno != ENOENT)
      throw StoreError("cannot remove " + old.string() + ": " + std::strerror(errno));
  }
  if (::rename(from.c_str(), to.c_str()) != 0)
    throw StoreError("cannot put " + from.string() + " in place: " + std::strerror(errno));
  sync_path(index_dir(root));
}

void remove_built_apart(const fs::path& root) { remove_database_files(building_path(root)); }

Db::~Db() { sqlite3_close(db_); }
Db::Db(Db&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
Db& Db::operator=(Db&& other) noexcept {
  if (this != &other) {
    sqlite3_close(db_);
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

void Db::exec(std::string_view sql) {
  std::string text(sql);
  check(db_, sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr), "exec");
}

std::int64_t Db::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }

std::optional<std::string> Db::meta(std::string_view key) const {
  Stmt stmt = prepare("SELECT value FROM meta WHERE key = ?1");
  stmt.bind(1, key);
  if (!stmt.step()) return std::nullopt;
  return stmt.text_at(0);
}

void Db::set_meta(std::string_view key, std::string_view value) {
  Stmt stmt = prepare(
      "INSERT INTO meta(key, value) VALUES(?1, ?2) "
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  stmt.bind(1, key).bind(2, value).run();
}

void Db::release_memory() { sqlite3_db_release_memory(db_); }

bool remove_if_damaged(const fs::path& root) {
  fs::path file = database_path(root);
  sqlite3* db = nullptr;
  try {
    db = open_connection(file, SQLITE_OPEN_READWRITE);
  } catch (const StoreError&) {
    return false;
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  bool damaged = is_damage(rc);
  if (rc == SQLITE_ROW) {
    const unsigned char* verdict = sqlite3_column_text(stmt, 0);
    damaged = !verdict || std::string_view(reinterpret_cast<const char*>(verdict)) != "ok";
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (damaged) remove_database_files(file);
  return damaged;
}

void drop_symbol_indexes(Db& db) {
  db.exec(
      "DROP INDEX IF EXISTS symbols_name; DROP INDEX IF EXISTS symbols_fqn; "
      "DROP INDEX IF EXISTS symbols_file; DROP INDEX IF EXISTS symbols_kind; "
      "DROP INDEX IF EXISTS inherits_symbol; DROP INDEX IF EXISTS inherits_parent; "
      "DROP INDEX IF EXISTS occurrences_name");
}

void create_symbol_indexes(Db& db) {
  db.exec(kSymbolIndexes);
  create_occurrences_index(db);
}

void create_occurrences_index(Db& db) { db.exec(kOccurrencesIndex); }

ForeignKeysOff::ForeignKeysOff(Db& db) : db_(db) { db_.exec("PRAGMA foreign_keys=OFF"); }
ForeignKeysOff::~ForeignKeysOff() {
  try {
    db_.exec("PRAGMA foreign_keys=ON");
  } catch (const StoreError&) {
    // Only a closed or broken connection refuses; nothing writes through it afterwards.
  }
}

Transaction::Transaction(Db& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
Transaction::~Transaction() {
  if (!done_) {
    try {
      db_.exec("ROLLBACK");
    } catch (const StoreError&) {
      // The transaction is gone already (SQLite rolled it back itself).
    }
  }
}
void Transaction::commit() {
  db_.exec("COMMIT");
  done_ = true;
}

}  // namespace talmeq_ostrel::store
