// Building and refreshing the index: the file list compared with the store, changed files read
// (ctags, imports, extras) in parallel and written in one transaction.

#include "talmeq_ostrel/index/indexer.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/base/value.hpp"
#include "talmeq_ostrel/index/ctags.hpp"
#include "talmeq_ostrel/index/ctags_copies.hpp"
#include "talmeq_ostrel/index/extras.hpp"
#include "talmeq_ostrel/index/filelist.hpp"
#include "talmeq_ostrel/index/grammar_reader.hpp"
#include "talmeq_ostrel/index/vendored.hpp"
#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/model/components.hpp"
#include "talmeq_ostrel/model/imports.hpp"
#include "talmeq_ostrel/model/testfiles.hpp"
#include "talmeq_ostrel/store/kept_answers.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/store/tree_snapshot.hpp"
#include "talmeq_ostrel/sys/file_stat.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/sys/parallel.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::indexer {

namespace {

using plovet::base::UniqueFd;
using plovet::base::Value;
using store::Db;
using store::Stmt;

// Files larger than this get no symbols, imports or routes; their identifiers are still counted,
// whatever their size, read in pieces of kPieceSize.
constexpr std::int64_t kMaxParsedSize = 2 * 1024 * 1024;
constexpr size_t kPieceSize = 1024 * 1024;
// A refresh that writes more files than this rebuilds the symbol indexes instead of updating them.
constexpr size_t kBulkFiles = 500;
// A NUL byte among the first bytes marks a binary file.
constexpr size_t kBinaryProbe = 8192;

struct Stored {
  std::int64_t id = 0;
  FileStat stat;
  bool unparsed = false;  // ctags failed on it last time
};

// What a changed file brings into the store.
struct Scanned {
  std::string path;
  FileStat stat;
  std::string language;
  bool is_binary = false;
  bool is_test = false;
  std::vector<imports::Import> imports;
  extras::FileExtras extras;
  lang::SymbolFix fix_symbols;  // what the language's rules read from the source for its symbols
  bool minified = false;        // source whose lines are too long to be written by hand
  // The symbols read with the language's grammar, for a language whose row names one (ctags
  // reads none of its files); nullopt for the others.
  std::optional<std::vector<ctags::Symbol>> grammar_symbols;
};

// Ends the refresh when its caller has asked it to stop.
void check_stop(const Options& options) {
  if (options.stop && options.stop->load()) throw Cancelled("the refresh was stopped");
}

UniqueFd open_lock_file(const fs::path& root) {
  store::make_index_dir(root);
  UniqueFd fd(
      ::open(store::lock_path(root).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd)
    throw store::StoreError("cannot open " + store::lock_path(root).string() + ": " +
                            std::strerror(errno));
  return fd;
}

// The content of the file `path` below `root`, at most `limit` bytes, read without following a
// link.
std::string read_prefix(const fs::path& root, const std::string& path, size_t limit) {
  struct stat st {};
  UniqueFd fd = filetext::open_regular(root, path, st);
  std::string data;
  if (!fd) return data;
  char buf[65536];
  while (data.size() < limit) {
    ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, limit - data.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

bool has_nul_byte(std::string_view data) {
  return std::memchr(data.data(), '\0', std::min(data.size(), kBinaryProbe)) != nullptr;
}

// A text file too large to parse: whether it is binary, and unless so, its identifiers, counted
// piece by piece so it is never held whole.
void scan_large_file(const fs::path& root, Scanned& s) {
  struct stat st {};
  UniqueFd fd = filetext::open_regular(root, s.path, st);
  if (!fd) return;
  tokens::PieceCounter counter;
  std::string piece(kPieceSize, '\0');
  bool first = true;
  std::int64_t newlines = 0;
  for (;;) {
    ssize_t n = ::read(fd.get(), piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view got(piece.data(), static_cast<size_t>(n));
    if (first && has_nul_byte(got)) {
      s.is_binary = true;
      return;
    }
    first = false;
    newlines += std::count(got.begin(), got.end(), '\n');
    counter.add(got);
  }
  s.extras.identifiers = counter.finish();
  s.minified = languages::is_programming(s.language) && vendored::minified(s.stat.size, newlines);
}

Scanned scan_file(const fs::path& root, const std::string& path, const FileStat& stat) {
  Scanned s{path, stat, languages::language_of(path), false, testfiles::is_test_path(path), {}};
  bool text = extras::wants_text(s.language);
  if (text && stat.size > kMaxParsedSize) {
    scan_large_file(root, s);
    return s;
  }
  bool parse = text && stat.size <= kMaxParsedSize;
  std::string data = read_prefix(root, path, parse ? static_cast<size_t>(stat.size) : kBinaryProbe);
  s.is_binary = has_nul_byte(data);
  if (data.starts_with("\xEF\xBB\xBF")) data.erase(0, 3);  // a byte-order mark is no text
  if (parse && !s.is_binary) {
    s.minified = languages::is_programming(s.language) &&
                 vendored::minified(static_cast<std::int64_t>(data.size()),
                                    std::count(data.begin(), data.end(), '\n'));
    s.imports = imports::parse(s.language, data);
    s.extras = extras::scan(s.language, data, path);
    const languages::Language* row = languages::find(s.language);
    if (row && row->symbols && row->symbols->read_source)
      s.fix_symbols = row->symbols->read_source(data);
    if (row && languages::reader_of(*row) == languages::Reader::grammar)
      s.grammar_symbols = grammar_reader::read_symbols(*row, path, data);
  }
  return s;
}

// 4. The changed files read for their imports, identifiers and routes on `jobs` threads, and
// handed to the writer in their order as each is read: the writer stores the first files while
// the later ones are still read.
class ReadFiles {
 public:
  // Starts reading every file of `work` (which must outlive this object).
  ReadFiles(const fs::path& root, const std::vector<std::pair<std::string, FileStat>>& work,
            unsigned jobs, const Options& options)
      : files_(work.size()), read_(work.size(), false) {
    reading_ = std::async(std::launch::async, [this, root, &work, jobs, &options] {
      try {
        parallel_for(work.size(), jobs, [&](size_t i) {
          check_stop(options);
          files_[i] = scan_file(root, work[i].first, work[i].second);
          std::lock_guard lock(mutex_);
          read_[i] = true;
          changed_.notify_all();
        });
      } catch (...) {
        stop_waiting();
        throw;
      }
      stop_waiting();
    });
  }

  // Whether the file `i` is read; never waits.
  bool is_read(size_t i) {
    std::lock_guard lock(mutex_);
    return read_[i];
  }

  // The file `i`, once it is read. Throws what stopped the reading first (Cancelled once
  // Options::stop is set).
  Scanned& wait_for(size_t i) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return read_[i] || finished_; });
      if (read_[i]) return files_[i];
    }
    all();
    return files_[i];
  }

  // Every file, of which the file `i` is whole once is_read(i) or wait_for(i) says so; never
  // waits.
  std::vector<Scanned>& files() { return files_; }

  // Every file, once all are read. Throws what stopped the reading.
  std::vector<Scanned>& all() {
    if (reading_.valid()) reading_.get();
    return files_;
  }

 private:
  void stop_waiting() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }

  std::vector<Scanned> files_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> read_;
  bool finished_ = false;
  std::future<void> reading_;  // last: its threads are waited for before the rest goes
};

std::unordered_map<std::string, Stored> load_stored(const Db& db) {
  std::unordered_map<std::string, Stored> stored;
  Stmt q = db.prepare("SELECT id, path, size, mtime_ns, ctime_ns, inode, unparsed FROM files");
  while (q.step())
    stored[q.text_at(1)] = {
        q.int_at(0), {q.int_at(2), q.int_at(3), q.int_at(4), q.int_at(5)}, q.int_at(6) != 0};
  return stored;
}

// The files the listing left out for their names: how many, and the first few by path, each byte
// that is not UTF-8 shown as the character of that number (U+0080..U+00FF).
Value skipped_files(const std::vector<std::string>& names) {
  Value paths = Value::array();
  for (size_t i = 0; i < names.size() && i < TOO_LARGE_LISTED; ++i)
    paths.push_back(plovet::base::encode_utf8(plovet::base::decode_utf8_lossy(names[i])));
  return {{"count", names.size()}, {"paths", std::move(paths)}};
}

// The paths of `files`, in path order.
std::vector<std::string> listed_paths(const std::map<std::string, FileStat>& files) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const auto& [path, stat] : files) paths.push_back(path);
  return paths;
}

// 1. The files of the tree, each with its size, time stamps and inode; `by_git` tells whether git
// listed them, `skipped` which were left out for their names (skipped_files). A file stamped at or
// after `listing_began` counts as changed (FileStat::CHANGED): a change in the same tick of the
// file system's clock, after it was read, would keep its stamps.
std::map<std::string, FileStat> current_files(const fs::path& root,
                                              std::optional<std::int64_t> listing_began,
                                              bool& by_git, Value& skipped) {
  std::map<std::string, FileStat> files;
  filelist::Listing listing = filelist::list_files(root);
  by_git = listing.by_git;
  skipped = skipped_files(listing.skipped);
  std::vector<std::string>& listed = listing.paths;
  // Looked up from the open root, so the kernel walks only each path's own components.
  UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) plovet::base::raise_os_error(errno, root.string());
  std::vector<std::optional<FileStat>> stats =
      stat_files(root_fd.get(), {listed.begin(), listed.end()});
  for (size_t i = 0; i < listed.size(); ++i) {
    if (!stats[i]) continue;
    if (listing_began && stats[i]->stamped_since(*listing_began))
      stats[i]->ctime_ns = FileStat::CHANGED;
    files.emplace(std::move(listed[i]), *stats[i]);
  }
  return files;
}

// 5. Stores changed and added files, their (unresolved) imports and their symbols; the
// statements are prepared once for the whole refresh.
class FileWriter {
 public:
  explicit FileWriter(Db& db)
      : db_(db),
        update_(
            db.prepare("UPDATE files SET language = ?2, size = ?3, mtime_ns = ?4, is_binary = ?5, "
                       "is_test = ?6, symbol_count = ?7, ctime_ns = ?9, inode = ?10, unparsed = 0, "
                       "minified = ?11 WHERE id = ?1")),
        insert_(
            db.prepare("INSERT INTO files(id, path, language, size, mtime_ns, is_binary, is_test, "
                       "symbol_count, ctime_ns, inode, minified) VALUES(?1, ?8, ?2, ?3, ?4, ?5, "
                       "?6, ?7, ?9, ?10, ?11)")),
        symbol_(db.prepare(
            "INSERT INTO symbols(file_id, name, fqn, kind, line, end_line, scope, scope_kind, "
            "signature, access, language) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")),
        parent_(db.prepare("INSERT INTO inherits(symbol_id, position, parent) VALUES(?1, ?2, ?3)")),
        import_(db.prepare(
            "INSERT INTO imports(file_id, module, line, external) VALUES(?1, ?2, ?3, 0)")),
        count_(db.prepare("UPDATE files SET symbol_count = ?2 WHERE id = ?1")),
        unparsed_(db.prepare("UPDATE files SET unparsed = 1 WHERE id = ?1")),
        extras_(db) {}

  // Stores the file's row and imports (its symbol count 0 until write_symbols) and returns its
  // id. A changed file's old symbols and imports are gone already (clear_old_rows).
  std::int64_t write_file(const Scanned& s, std::optional<std::int64_t> existing_id) {
    Stmt& row = existing_id ? update_ : insert_;
    if (existing_id) {
      row.bind(1, *existing_id);
    } else {
      row.bind(1, std::optional<std::int64_t>()).bind(8, s.path);
    }
    row.bind(2, s.language)
        .bind(3, s.stat.size)
        .bind(4, s.stat.mtime_ns)
        .bind(5, std::int64_t{s.is_binary})
        .bind(6, std::int64_t{s.is_test})
        .bind(7, std::int64_t{0})
        .bind(9, s.stat.ctime_ns)
        .bind(10, s.stat.inode)
        .bind(11, std::int64_t{s.minified})
        .run();
    std::int64_t id = existing_id ? *existing_id : db_.last_insert_id();
    for (const auto& i : s.imports)
      import_.bind(1, id).bind(2, i.module).bind(3, std::int64_t{i.line}).run();
    return id;
  }

  // Stores the identifier counts and routes of the file `id` (written by write_file).
  void write_extras(std::int64_t id, const Scanned& s) { extras_.write(id, s.extras); }

  // Stores the symbols of the file `id` (written by write_file) and its symbol count.
  void write_symbols(std::int64_t id, const std::string& language,
                     const std::vector<ctags::Symbol>& symbols) {
    for (const auto& sym : symbols) {
      std::optional<std::int64_t> end;
      if (sym.end_line) end = *sym.end_line;
      // The symbol's texts stay in place while its row is written: bound without a copy.
      symbol_.bind(1, id)
          .bind_unchanged(2, sym.name)
          .bind_unchanged(3, sym.fqn)
          .bind_unchanged(4, sym.kind)
          .bind(5, std::int64_t{sym.line})
          .bind(6, end)
          .bind_unchanged(7, sym.scope)
          .bind_unchanged(8, sym.scope_kind)
          .bind_unchanged(9, sym.signature)
          .bind_unchanged(10, sym.access)
          .bind_unchanged(11, language)
          .run();
      std::int64_t symbol_id = db_.last_insert_id();
      for (size_t i = 0; i < sym.inherits.size(); ++i)
        parent_.bind(1, symbol_id)
            .bind(2, static_cast<std::int64_t>(i))
            .bind_unchanged(3, sym.inherits[i])
            .run();
    }
    count_.bind(1, id).bind(2, static_cast<std::int64_t>(symbols.size())).run();
  }

  // Marks the file `id` (written by write_file, without symbols) as one whose symbols the next
  // refresh reads again.
  void mark_unparsed(std::int64_t id) { unparsed_.bind(1, id).run(); }

 private:
  Db& db_;
  Stmt update_, insert_, symbol_, parent_, import_, count_, unparsed_;
  extras::Writer extras_;
};

// 5. Removes the rows of removed files, and the symbols and imports of changed ones, while the
// symbol indexes stand: each delete finds its rows through an index (with the indexes dropped for
// a bulk write, every delete would scan the whole table).
void clear_old_rows(Db& db, const std::vector<std::int64_t>& removed,
                    const std::vector<std::pair<std::string, FileStat>>& work,
                    const std::unordered_map<std::string, Stored>& stored) {
  Stmt remove = db.prepare("DELETE FROM files WHERE id = ?1");
  for (auto id : removed) remove.bind(1, id).run();
  Stmt drop_symbols = db.prepare("DELETE FROM symbols WHERE file_id = ?1");
  Stmt drop_imports = db.prepare("DELETE FROM imports WHERE file_id = ?1");
  for (const auto& [path, stat] : work) {
    auto it = stored.find(path);
    if (it == stored.end()) continue;
    drop_symbols.bind(1, it->second.id).run();
    drop_imports.bind(1, it->second.id).run();
  }
}

// What became of the ctags runs of a refresh.
struct Tagging {
  std::size_t failed_batches = 0;
  std::size_t unparsed_files = 0;  // files of the failed batches, left for the next refresh
  std::string error;               // why the first failed batch failed
};

// What the languages whose qualified names depend on the whole tree learned of its paths
// (SymbolRules::learn_paths), by language name.
using PathNamesByLanguage = std::unordered_map<std::string, std::unique_ptr<lang::PathNames>>;

PathNamesByLanguage learn_path_names(const std::vector<std::string>& paths) {
  PathNamesByLanguage names;
  for (const auto& row : languages::LANGUAGES())
    if (row.symbols && row.symbols->learn_paths)
      names.emplace(row.name, row.symbols->learn_paths(paths));
  return names;
}

// The file written for each path of a refresh: its id and what was read of it.
struct Written {
  std::int64_t id;
  const Scanned* file;
};
using WrittenFiles = std::unordered_map<std::string_view, Written>;

// Stores the symbols of one batch of ctags, qualified by `names` where their language learned what
// names them from the tree's paths; the files of a batch whose ctags failed keep none and are
// marked to be read again.
void write_batch(FileWriter& writer, const WrittenFiles& written, ctags::Batch& batch,
                 const PathNamesByLanguage& names, Tagging& tagging) {
  if (!batch.ok) {
    if (tagging.failed_batches++ == 0) tagging.error = batch.error;
    for (const auto& path : batch.names) {
      auto it = written.find(path);
      if (it == written.end()) continue;
      writer.mark_unparsed(it->second.id);
      ++tagging.unparsed_files;
    }
    return;
  }
  for (auto& [path, symbols] : batch.files) {
    auto it = written.find(path);
    if (it == written.end() || it->second.file->is_binary) continue;
    if (it->second.file->fix_symbols) it->second.file->fix_symbols(symbols);
    if (auto learned = names.find(it->second.file->language); learned != names.end())
      learned->second->qualify(symbols, path);
    writer.write_symbols(it->second.id, it->second.file->language, symbols);
  }
}

// 5. The file rows in path order, each as soon as the file is read (`reading`) and with the
// symbols a grammar read of it, then each batch of symbols as ctags hands it over. The identifier
// counts and routes, in path order, and in a `bulk` write the index of the counts, go in while the
// next file is still being read or no batch is waiting: ctags runs longer than the rest, so they
// cost no time of their own, and a finished batch never waits in memory behind them. Each file's
// counts are freed once written. `names`: what each language that needs it learned of all the
// paths the index will hold. Throws Cancelled once Options::stop is set.
Tagging write_files(Db& db, ReadFiles& reading,
                    const std::unordered_map<std::string, Stored>& stored, ctags::Runner& tagger,
                    const PathNamesByLanguage& names, bool bulk, const Options& options) {
  WrittenFiles written;
  FileWriter writer(db);
  std::vector<Scanned>& scanned = reading.files();
  size_t extras_written = 0;
  auto write_next_extras = [&] {
    Scanned& s = scanned[extras_written++];
    writer.write_extras(written.at(s.path).id, s);
    s.extras = {};
  };
  for (size_t i = 0; i < scanned.size(); ++i) {
    check_stop(options);
    // While the next file is still being read, the counts of those stored already go in.
    while (extras_written < i && !reading.is_read(i)) write_next_extras();
    Scanned& s = reading.wait_for(i);
    auto it = stored.find(s.path);
    std::optional<std::int64_t> id;
    if (it != stored.end()) id = it->second.id;
    std::int64_t file_id = writer.write_file(s, id);
    written.emplace(s.path, Written{file_id, &s});
    if (s.grammar_symbols) {
      if (s.fix_symbols) s.fix_symbols(*s.grammar_symbols);
      writer.write_symbols(file_id, s.language, *s.grammar_symbols);
      s.grammar_symbols.reset();
    }
  }
  bool counts_indexed = !bulk;
  Tagging tagging;
  for (;;) {
    check_stop(options);
    if (!tagger.ready() && extras_written < scanned.size()) {
      write_next_extras();
    } else if (!tagger.ready() && !counts_indexed) {
      store::create_occurrences_index(db);
      counts_indexed = true;
    } else if (std::optional<ctags::Batch> batch = tagger.next()) {
      write_batch(writer, written, *batch, names, tagging);
    } else {
      break;
    }
  }
  while (extras_written < scanned.size()) {
    check_stop(options);
    write_next_extras();
  }
  return tagging;
}

// Whether the refresh can change how imports of files it did not re-read resolve: a file added or
// removed changes the file set (the components, and what each language learns of it), and a file
// a language's rules name (imports::shapes_resolution) what that language learns of the tree.
// A file that declares units (components::declares_units) changes the components. When it can
// change neither, only the imports of the re-read files are resolved.
bool affects_other_imports(const Report& report, const std::vector<Scanned>& scanned) {
  if (report.added > 0 || report.removed > 0) return true;
  for (const auto& s : scanned)
    if (imports::shapes_resolution(s.path) || components::declares_units(s.path)) return true;
  return false;
}

// 6. Import resolution against the whole file set: of every import, or of the imports of the
// files `only` when it is given; updating only what differs.
void resolve_imports(Db& db, const fs::path& root, const std::vector<std::string>& paths,
                     std::unordered_map<std::string, std::int64_t>& ids,
                     const std::vector<Scanned>* only) {
  imports::Resolver resolver(root, paths, db);
  resolver.before_resolving(db);
  const char* every =
      "SELECT i.id, f.path, f.language, i.module, i.resolved_file_id, i.external "
      "FROM imports i JOIN files f ON f.id = i.file_id";
  const char* of_file =
      "SELECT i.id, f.path, f.language, i.module, i.resolved_file_id, i.external "
      "FROM imports i JOIN files f ON f.id = i.file_id WHERE i.file_id = ?1";
  Stmt q = db.prepare(only ? of_file : every);
  Stmt update = db.prepare("UPDATE imports SET resolved_file_id = ?2, external = ?3 WHERE id = ?1");
  std::vector<std::tuple<std::int64_t, std::optional<std::int64_t>, bool>> changes;
  auto resolve_rows = [&] {
    while (q.step()) {
      std::string language = q.text_at(2), module = q.text_at(3);
      if (resolver.resolved_after(language, module)) continue;  // by after_resolving below
      auto target = resolver.resolve(language, q.text_at(1), module);
      std::optional<std::int64_t> resolved;
      if (target && ids.count(*target)) resolved = ids[*target];
      bool external = !resolved && imports::Resolver::is_external(language, module) &&
                      !resolver.is_local(language, q.text_at(1), module);
      std::optional<std::int64_t> old;
      if (!q.is_null(4)) old = q.int_at(4);
      if (old != resolved || (q.int_at(5) != 0) != external)
        changes.emplace_back(q.int_at(0), resolved, external);
    }
  };
  if (!only) resolve_rows();
  for (size_t i = 0; only && i < only->size(); ++i) {
    q.reset();
    q.bind(1, ids[(*only)[i].path]);
    resolve_rows();
  }
  for (const auto& [id, resolved, external] : changes)
    update.bind(1, id).bind(2, resolved).bind(3, std::int64_t{external}).run();
  // With the file set and what the languages learn of it unchanged, what the passes after
  // resolution made stands as it was, but for the re-read files.
  if (!only) {
    resolver.after_resolving(db, ids);
  } else {
    std::vector<std::string> reread;
    for (const auto& s : *only) reread.push_back(s.path);
    resolver.after_resolving_files(db, ids, reread);
  }
}

// The dependencies between components that build files declare, in place of those stored.
void write_declared_dependencies(Db& db,
                                 const std::vector<std::pair<std::string, std::string>>& declared) {
  db.prepare("DELETE FROM declared_dependencies").run();
  Stmt insert = db.prepare("INSERT INTO declared_dependencies(source, target) VALUES(?1, ?2)");
  for (const auto& [source, target] : declared) insert.bind(1, source).bind(2, target).run();
}

// 6. Components and import resolution. A refresh that can affect only the imports of the files
// it re-read (`only`) leaves the components, which follow the file set and the files that
// declare units, as they are.
void relink(Db& db, const fs::path& root, const std::vector<Scanned>* only) {
  std::vector<std::string> paths;
  std::unordered_map<std::string, std::int64_t> ids;
  std::unordered_map<std::string, std::string> old_component;
  {
    Stmt q = db.prepare("SELECT id, path, component FROM files ORDER BY path");
    while (q.step()) {
      paths.push_back(q.text_at(1));
      ids[paths.back()] = q.int_at(0);
      old_component[paths.back()] = q.text_at(2);
    }
  }
  if (!only) {
    Stmt set_component = db.prepare("UPDATE files SET component = ?2 WHERE id = ?1");
    auto read = [&root](const std::string& path) { return filetext::read_indexed(root, path); };
    auto assigned = components::assign(paths, read);
    for (const auto& [path, component] : assigned)
      if (old_component[path] != component)
        set_component.bind(1, ids[path]).bind(2, component).run();
    write_declared_dependencies(db, components::declared_dependencies(paths, read, assigned));
  }
  resolve_imports(db, root, paths, ids, only);
}

// 6. The origin of every file (vendored::Classifier), which follows the file set, the tree's git
// attributes and the files found minified; updating only what differs.
void mark_origins(Db& db, const fs::path& root) {
  std::vector<std::string> paths;
  std::vector<std::int64_t> ids;
  std::vector<bool> minified;
  std::vector<std::string> old_origin;
  {
    Stmt q = db.prepare("SELECT id, path, minified, origin FROM files ORDER BY path");
    while (q.step()) {
      ids.push_back(q.int_at(0));
      paths.push_back(q.text_at(1));
      minified.push_back(q.int_at(2) != 0);
      old_origin.push_back(q.text_at(3));
    }
  }
  vendored::Classifier classifier(root, paths);
  Stmt set_origin = db.prepare("UPDATE files SET origin = ?2 WHERE id = ?1");
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string_view origin = classifier.origin(paths[i], minified[i]);
    if (origin != old_origin[i]) set_origin.bind(1, ids[i]).bind(2, std::string(origin)).run();
  }
}

// How many files are not the project's own code, in all and by origin.
Value out_of_scope_files(const Db& db) {
  Value counts = {{"count", 0},
                  {std::string(vendored::VENDORED), 0},
                  {std::string(vendored::GENERATED), 0},
                  {std::string(vendored::MINIFIED), 0}};
  Stmt q = db.prepare("SELECT origin, COUNT(*) FROM files WHERE origin <> '' GROUP BY origin");
  while (q.step()) {
    counts["count"] = counts["count"].get<long long>() + q.int_at(1);
    counts[q.text_at(0)] = q.int_at(1);
  }
  return counts;
}

// The text files too large for search-code (their identifiers are counted all the same): how
// many, and the first few by path.
Value too_large_files(const Db& db) {
  Value paths = Value::array();
  long long count = 0;
  Stmt q = db.prepare(
      "SELECT path, language FROM files WHERE size > ?1 AND is_binary = 0 ORDER BY path");
  q.bind(1, filetext::MAX_FILE_SIZE);
  while (q.step()) {
    if (!extras::wants_text(q.text_at(1))) continue;
    if (count++ < static_cast<long long>(TOO_LARGE_LISTED)) paths.push_back(q.text_at(0));
  }
  return {{"count", count}, {"paths", std::move(paths)}};
}

// What index-status says of a refresh whose ctags failed ("" when none did).
std::string tagging_failure(const Tagging& tagging) {
  if (tagging.failed_batches == 0) return "";
  return "ctags failed on " + std::to_string(tagging.unparsed_files) + " files (" + tagging.error +
         "); their symbols are read again by the next refresh";
}

// 7. The counts index-status reports.
void write_counts(Db& db, bool ctags_available, const Tagging& tagging, const Value& skipped) {
  auto count = [&](const char* sql) {
    Stmt q = db.prepare(sql);
    q.step();
    return q.int_at(0);
  };
  db.set_meta(META_FILES, std::to_string(count("SELECT COUNT(*) FROM files")));
  db.set_meta(META_SYMBOLS, std::to_string(count("SELECT COUNT(*) FROM symbols")));
  Value languages = Value::object();
  Stmt q = db.prepare(
      "SELECT language, COUNT(*) FROM files WHERE language <> '' "
      "GROUP BY language ORDER BY COUNT(*) DESC, language");
  while (q.step()) languages[q.text_at(0)] = q.int_at(1);
  db.set_meta(META_LANGUAGES, languages.dump());
  db.set_meta(META_CTAGS, !ctags_available             ? "missing"
                          : tagging.failed_batches > 0 ? "failed"
                                                       : "ok");
  db.set_meta(META_CTAGS_FAILURE, tagging_failure(tagging));
  db.set_meta(META_TOO_LARGE, too_large_files(db).dump());
  db.set_meta(META_SKIPPED, skipped.dump());
  db.set_meta(META_OUT_OF_SCOPE, out_of_scope_files(db).dump());
  db.set_meta(META_LAST_INDEXED, iso_utc(std::time(nullptr)));
  db.set_meta(META_GENERATION,
              std::to_string(std::stoll(db.meta(META_GENERATION).value_or("0")) + 1));
}

}  // namespace

std::string index_version(const Db& db, const fs::path& root) {
  struct stat st {};
  std::string file = ::stat(store::database_path(root).c_str(), &st) == 0
                         ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                         : "";
  return file + "/" + db.meta(META_GENERATION).value_or("");
}

std::string iso_utc(long long seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

namespace {

// The width of the holder's record in the lock file: "<pid> <seconds>\n", each number padded with
// spaces to 20 characters.
constexpr std::size_t kHolderWidth = 42;

// Takes the lock on `fd` when it is free and writes this process into it; false when another
// process holds it.
bool take_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR)
      throw store::StoreError(std::string("cannot lock the index: ") + std::strerror(errno));
  }
  // One record of a fixed width, written over the last one: truncating the file first cost some
  // file systems a flush to the disk on every query. Only what a waiter says depends on it, so a
  // failed write is no failure of the lock.
  char holder[kHolderWidth + 1];
  std::snprintf(holder, sizeof holder, "%-20ld %-20lld\n", static_cast<long>(::getpid()),
                static_cast<long long>(::time(nullptr)));
  [[maybe_unused]] ssize_t n = ::pwrite(fd, holder, kHolderWidth, 0);
  return true;
}

// Whether the process `pid` is stopped (its state in /proc is "T" or "t").
bool is_stopped(long pid) {
  std::string stat = filetext::read_indexed("/proc", std::to_string(pid) + "/stat").value_or("");
  std::size_t end = stat.rfind(')');  // the state follows the command name in parentheses
  return end != std::string::npos && end + 2 < stat.size() &&
         (stat[end + 2] == 'T' || stat[end + 2] == 't');
}

// The holder that the lock file `fd` names.
LockHolder holder_of(int fd) {
  char text[64] = {};
  ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  long pid = 0;
  long long since = 0;
  if (n <= 0 || std::sscanf(text, "%ld %lld", &pid, &since) != 2 || pid <= 0)
    return {"the index is being written by another process", 0};
  long long seconds = std::max<long long>(::time(nullptr) - since, 0);
  std::string said = "the index is being written by process " + std::to_string(pid) + " (for " +
                     std::to_string(seconds) + " s)";
  return {is_stopped(pid) ? said + ", which is stopped" : said, seconds};
}

std::string describe_holder(int fd) { return holder_of(fd).text; }

}  // namespace

WriterLock WriterLock::acquire(const fs::path& root, const LockWait& wait) {
  using Clock = std::chrono::steady_clock;
  UniqueFd fd = open_lock_file(root);
  const auto start = Clock::now();
  auto next_say = start + std::min<Clock::duration>(LockWait::SAY_EVERY, wait.limit);
  while (!take_lock(fd.get())) {
    auto now = Clock::now();
    auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
    auto limit = std::chrono::duration_cast<std::chrono::seconds>(wait.limit).count();
    if (now - start >= wait.limit)
      throw LockBusy(describe_holder(fd.get()) + "; gave up waiting for it after " +
                     std::to_string(waited) + " s");
    if (wait.say && now >= next_say) {
      wait.say(describe_holder(fd.get()) + "; waited " + std::to_string(waited) + " s of at most " +
               std::to_string(limit) + " s");
      next_say += LockWait::SAY_EVERY;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return WriterLock(std::move(fd));
}

std::optional<WriterLock> WriterLock::try_acquire(const fs::path& root) {
  UniqueFd fd = open_lock_file(root);
  if (!take_lock(fd.get())) return std::nullopt;
  return WriterLock(std::move(fd));
}

std::optional<LockHolder> lock_holder(const fs::path& root) {
  UniqueFd fd(::open(store::lock_path(root).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return std::nullopt;
  if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd.get(), LOCK_UN);
    return std::nullopt;
  }
  if (errno != EWOULDBLOCK) return std::nullopt;
  return holder_of(fd.get());
}

namespace {

// 1.-2. What the tree holds against what the store holds: the files to read (added, changed, or
// all of them when ctags has become available) and the ids of the files that went, counted in
// `report`.
struct Changes {
  std::vector<std::pair<std::string, FileStat>> work;
  std::vector<std::int64_t> removed;
};

Changes compare_with_store(const Db& db, const std::map<std::string, FileStat>& files,
                           const std::unordered_map<std::string, Stored>& stored, Report& report) {
  // ctags found where it was missing before: every stored file is parsed again.
  report.ctags_available = ctags::find_ctags().has_value();
  bool ctags_before = db.meta(META_CTAGS).value_or("missing") != "missing";
  bool reparse_all = report.ctags_available && !ctags_before && !stored.empty();
  Changes changes;
  for (const auto& [path, stat] : files) {
    auto it = stored.find(path);
    if (it == stored.end())
      ++report.added;
    else if (it->second.stat != stat || stat.ctime_ns == FileStat::CHANGED || it->second.unparsed)
      ++report.changed;
    else if (!reparse_all)
      continue;
    changes.work.emplace_back(path, stat);
  }
  for (const auto& [path, s] : stored)
    if (!files.count(path)) changes.removed.push_back(s.id);
  report.removed = changes.removed.size();
  return changes;
}

// 3. The files of `work` that ctags parses (a language it has a parser for, not too large),
// with their languages.
struct CtagsInput {
  std::vector<std::string> files;
  std::vector<std::uintmax_t> sizes;  // of each of `files`, as listed
  std::unordered_map<std::string, std::string> language_of;
};

CtagsInput ctags_input(const std::vector<std::pair<std::string, FileStat>>& work) {
  CtagsInput input;
  for (const auto& [path, stat] : work) {
    std::string language = languages::language_of(path);
    if (stat.size <= kMaxParsedSize && !ctags::parser_of(language).empty()) {
      input.files.push_back(path);
      input.sizes.push_back(static_cast<std::uintmax_t>(std::max<std::int64_t>(stat.size, 0)));
      input.language_of[path] = language;
    }
  }
  return input;
}

// The report of a refresh that finds nothing changed, when the record of the tree says so without
// a listing and the index is still the one it was recorded for; `reader`, when given, then takes
// the connection that read the index's version.
std::optional<Report> unchanged(const fs::path& root, std::optional<Db>* reader) {
  std::optional<std::string> version = tree_snapshot::unchanged_version(root);
  if (!version) return std::nullopt;
  try {
    // Git's files are as the refresh that recorded the tree left them, and its writer found the
    // index folder untracked: git has brought nothing in since.
    Db db = Db::open(root, false, store::Tracked::checked);
    if (index_version(db, root) != *version) return std::nullopt;
    Report report;
    report.ctags_available = ctags::find_ctags().has_value();
    report.files = std::stoull(db.meta(META_FILES).value_or("0"));
    report.symbols = std::stoull(db.meta(META_SYMBOLS).value_or("0"));
    if (reader) reader->emplace(std::move(db));
    return report;
  } catch (const store::StoreError&) {
    return std::nullopt;
  }
}

// Whether the tree is recorded as the refresh left the index, for the next process to find it
// unchanged without a listing: only an index that is whole for this tree is, every file parsed,
// ctags found.
bool worth_recording(const Db& db, const Report& report) {
  return report.unparsed == 0 && db.meta(META_CTAGS).value_or("") == "ok";
}

// The file of a full build, written apart from the index (Db::create_apart) and removed unless it
// took the index's place: the index stays as it was when a full build fails or is stopped.
class BuildApart {
 public:
  explicit BuildApart(const fs::path& root) : root_(root) {}
  ~BuildApart() {
    if (!placed_) store::remove_built_apart(root_);
  }
  // A new database for the build, whose generation follows the index's (0 when there is no
  // usable index).
  Db create() {
    std::string generation = "0";
    try {
      generation = Db::open(root_, false).meta(META_GENERATION).value_or("0");
    } catch (const store::StoreError&) {
      // No index to follow, or none that can be read: the generation starts again.
    }
    Db db = Db::create_apart(root_);
    db.set_meta(META_GENERATION, generation);
    return db;
  }
  // Puts the committed build `db` in place of the index; `db` then reads the new index.
  void put_in_place(Db& db) {
    store::put_in_place(std::move(db), root_);
    placed_ = true;
    db = Db::open(root_, false);
  }

 private:
  fs::path root_;
  bool placed_ = false;
};

// The database a refresh writes and the tree as it listed it.
struct Listed {
  Db db;
  std::map<std::string, FileStat> files;
  std::optional<std::int64_t> listing_began;
  bool by_git = false;
  Value skipped;
};

// 1. The database to write, and the tree listed. A full build writes a new file (`apart`) and puts
// it in place at the end: it need not empty the index first (freeing every page), nor write each
// page twice (to the log, then to the file). That file is made on a thread of its own while the
// tree is listed.
Listed open_and_list(const fs::path& root, BuildApart& apart, const Options& options) {
  std::future<Db> created;
  std::optional<Db> opened;
  if (options.full)
    created = std::async(std::launch::async, [&apart] { return apart.create(); });
  else
    opened.emplace(Db::open(root, true));
  std::optional<std::int64_t> listing_began = tree_snapshot::touch_lock_file(root);
  bool by_git = false;
  Value skipped;
  std::map<std::string, FileStat> files = current_files(root, listing_began, by_git, skipped);
  Db db = options.full ? created.get() : std::move(*opened);
  return {std::move(db), std::move(files), listing_began, by_git, std::move(skipped)};
}

// The tree looked at for its record (tree_snapshot::entries) on a thread of its own, when git
// listed it; else nothing.
std::future<std::optional<std::string>> look_at_tree(const fs::path& root, const Listed& listed) {
  if (!listed.by_git) return {};
  return std::async(std::launch::async, [&root, &listed] {
    return tree_snapshot::entries(root, listed.files, listed.listing_began);
  });
}

// The counts of `report` that the index says: its files (`files` of them) and symbols.
void count_index(Report& report, const Db& db, std::size_t files) {
  report.files = files;
  report.symbols = std::stoull(db.meta(META_SYMBOLS).value_or("0"));
}

Report refresh_once(const fs::path& root, const Options& options, std::optional<Db>* reader) {
  if (!options.full)
    if (std::optional<Report> same = unchanged(root, reader)) return *same;
  BuildApart apart(root);
  Listed listed = open_and_list(root, apart, options);
  Db& db = listed.db;
  const std::map<std::string, FileStat>& files = listed.files;
  check_stop(options);

  // 2. What the tree holds against what the store holds (nothing, for a full build).
  std::unordered_map<std::string, Stored> stored;
  if (!options.full) stored = load_stored(db);

  Report report;
  const Changes changes = compare_with_store(db, files, stored, report);
  const auto& work = changes.work;
  const auto& removed = changes.removed;
  // A file left out for its name, or back in, changes what the answers must say.
  bool must_write =
      options.full || !db.meta(META_LAST_INDEXED) ||
      db.meta(META_SKIPPED).value_or(skipped_files({}).dump()) != listed.skipped.dump();
  if (work.empty() && removed.empty() && !must_write) {
    count_index(report, db, files.size());
    if (listed.by_git && worth_recording(db, report))
      tree_snapshot::record(root, index_version(db, root), files, listed.listing_began);
    return report;
  }

  // 3.-4. ctags over the changed source files and the reading of every changed file, both in
  // the background while the store is cleared of what goes. ctags runs on half the processors:
  // the other half parse its output, read the files and write the store meanwhile, and a ctags
  // run on every processor leaves them waiting. The reading takes one thread more than a quarter
  // of them; the writer stores each file as soon as it is read.
  unsigned jobs =
      options.jobs ? options.jobs : std::max(2u, std::thread::hardware_concurrency() / 2);
  CtagsInput input = ctags_input(work);
  ctags::Runner tagger(root, input.files, input.sizes, std::move(input.language_of), jobs,
                       options.stop);
  ReadFiles reading(root, work, jobs / 2 + 1, options);

  // 5.-7. One transaction for everything. Many new rows go in faster without the symbol indexes,
  // which are built again afterwards.
  std::optional<store::ForeignKeysOff> unchecked;
  if (options.full) unchecked.emplace(db);
  store::Transaction tx(db);
  bool bulk = options.full || work.size() > kBulkFiles;
  if (!options.full) clear_old_rows(db, removed, work, stored);
  if (bulk) store::drop_symbol_indexes(db);

  Tagging tagging = write_files(db, reading, stored, tagger, learn_path_names(listed_paths(files)),
                                bulk, options);
  // The tree is looked at for its record while the indexes are built and imports resolved (not
  // sooner: its text would add to the memory held while the counts are stored and sorted).
  std::future<std::optional<std::string>> tree_entries = look_at_tree(root, listed);
  check_stop(options);
  std::vector<Scanned>& scanned = reading.all();
  if (bulk) store::create_symbol_indexes(db);
  check_stop(options);
  bool all_imports = options.full || affects_other_imports(report, scanned);
  relink(db, root, all_imports ? nullptr : &scanned);
  mark_origins(db, root);
  write_counts(db, tagger.available(), tagging, listed.skipped);
  check_stop(options);
  tx.commit();
  if (options.full) {
    unchecked.reset();
    apart.put_in_place(db);
  }
  kept_answers::forget_all(root);  // worked out at an older generation: never used again
  count_index(report, db, files.size());
  report.unparsed = tagging.unparsed_files;
  report.ctags_failure = tagging_failure(tagging);
  if (listed.by_git && worth_recording(db, report))
    tree_snapshot::write(root, index_version(db, root), tree_entries.get());
  return report;
}

// refresh(), handing the connection that found nothing changed to `reader` when it is given.
Report refresh_with(const fs::path& root, const Options& options, std::optional<Db>* reader) {
  ctags::remove_stale_copies(root);
  try {
    return refresh_once(root, options, reader);
  } catch (const store::StoreError& e) {
    // SQLite met damage on the way: an index that fails the whole check is built afresh; any other
    // failure leaves the index as it was.
    if (!e.damaged() || !store::remove_if_damaged(root)) throw;
  }
  return refresh_once(root, options, reader);
}

}  // namespace

Report refresh(const fs::path& root, const Options& options) {
  return refresh_with(root, options, nullptr);
}

Report refresh_for_reading(const fs::path& root, std::optional<Db>& reader) {
  reader.reset();
  return refresh_with(root, {}, &reader);
}

Report refresh_locked(const fs::path& root, const Options& options, const LockWait& wait) {
  WriterLock lock = WriterLock::acquire(root, wait);
  return refresh(root, options);
}

}  // namespace talmeq_ostrel::indexer
