#pragma once
// Name-based uses of symbols: where a name is called or mentioned, found by its identifier
// counts in the index and then line by line in the files that hold it. No types are resolved:
// every symbol of the same name counts as the same target, and a call is a name followed by "(".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::usage {

// The value of the "precision" member of every answer built on this search.
inline constexpr const char* PRECISION = "name-based";

struct Symbol {
  std::int64_t id = 0, file_id = 0;
  std::string name, fqn, kind, file;
  std::int64_t line = 0;
  std::optional<std::int64_t> end_line;
  std::string scope;
};

// What a query names: the symbols with that qualified name, else with that plain name; the
// plain name searched for is theirs, or the last part of the text ("a.b.run" -> "run") when no
// symbol is indexed under it.
struct Target {
  std::string name;
  std::vector<Symbol> definitions;  // by path and line; empty when nothing is indexed under it
};

// One place a name occurs, and the function, method or class it occurs in.
struct Site {
  std::int64_t file_id = 0;
  std::string file;
  std::int64_t line = 0, column = 0;  // 1-based; column in code points
  std::string text;                   // the line, at most 300 code points
  bool call = false;
  std::optional<Symbol> enclosing;  // none at the top level of a file
  // A file too large to read (over filetext::MAX_FILE_SIZE) whose identifiers the index counts
  // the name in: where it occurs there, and whether as a call, is not known (line and column 0).
  bool unread = false;
};

// A caller found at `depth` (1: calls the target itself).
struct Caller {
  Site site;
  int depth = 0;
};

// The steps a search may take. A step is a unit of work the same tree always counts alike: each
// name searched, each file searched for a name (one step, and one more per whole 4 KiB of its
// text) and each occurrence of a name kept. The bound keeps a query's time and memory within
// reach of its client.
inline constexpr std::uint64_t MAX_STEPS = 400000;

// A search called off because its answer is no longer wanted (Bound::stop said so).
struct Abandoned : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Bound {
  std::uint64_t steps = MAX_STEPS;
  // Asked before each file a search reads, when set: true throws Abandoned.
  std::function<bool()> stop = {};
};

// Searches one index (`db`, read-only, of the tree at `root`) within `bound`; caches the files it
// reads for the life of one query. Once the steps have run out every search answers what it has
// found so far, and truncated() says so. Each search throws Abandoned when the bound's stop
// says so.
class Search {
 public:
  Search(const store::Db& db, std::filesystem::path root, Bound bound = {})
      : db_(db), root_(std::move(root)), bound_(std::move(bound)) {}

  Target target(const std::string& fqn);
  // The whole-word occurrences of `name` outside the lines that define a symbol of that name
  // (a line whose tags of the name all only mention it, tag_mentions, is no definition; only its
  // calls when `calls_only`), by path, line and column; a file too large to read that holds the
  // name is one `unread` site, calls or not.
  std::vector<Site> sites(const std::string& name, bool calls_only = false);
  // The calls of the target and, up to `depth`, the calls of the functions and methods that
  // call it (each name searched once), by depth, path and line.
  std::vector<Caller> callers(const Target& target, int depth);
  // Whether the steps ran out, so that an answer may lack items.
  bool truncated() const { return truncated_; }
  // The files too large to read that hold a name searched so far (the `unread` sites).
  const std::set<std::string>& unread() const { return unread_; }
  // The lines of an indexed file (empty when it can no longer be read).
  const std::vector<std::string_view>& lines(std::int64_t file_id, std::string_view path);
  // Frees what was read of the file `file_id` (its text, lines and scopes): a caller that goes
  // through the files one by one keeps one in memory rather than all. A later call reads it
  // again. Invalidates what lines() gave for it.
  void forget(std::int64_t file_id) { files_.erase(file_id); }

 private:
  struct File {
    std::string text;
    std::vector<std::string_view> lines;
    std::vector<Symbol> scopes;  // functions, methods and classes with their (estimated) ends
    bool scoped = false;         // whether `scopes` was read
  };
  // The file read, with its scopes when `scoped`.
  File& file(std::int64_t file_id, std::string_view path, bool scoped = true);
  std::optional<Symbol> enclosing(const File& f, std::int64_t line) const;
  // Takes `steps` from the bound: false (and truncated) when they are not left.
  bool spend(std::uint64_t steps);
  // Throws Abandoned when the bound's stop says so.
  void check_stop() const;

  const store::Db& db_;
  std::filesystem::path root_;
  Bound bound_;
  bool truncated_ = false;
  std::set<std::string> unread_;
  std::map<std::int64_t, File> files_;
};

// The kinds of tag ctags also gives to a name that is only mentioned there (a constant, property
// or variable: a member of an array or object literal).
inline constexpr std::string_view MENTION_KINDS[] = {"constant", "property", "variable"};

// Whether `kind` is one of MENTION_KINDS; tag_mentions is false for a tag of any other kind.
bool may_only_mention(std::string_view kind);

// Whether a tag of `kind` for `name` on the line `text` only mentions the name: a constant,
// property or variable tag whose name has no initializer, type or end of statement of its own
// there (each occurrence ends the line or is followed by ",", "]", "}" or ")").
// ctags tags the members of array and object literals so (`[initTabs, initModals]`,
// `{ nullFunc_ii, nullFunc_vi }`), and such a line uses the name rather than defines it.
bool tag_mentions(std::string_view kind, std::string_view text, std::string_view name);

// Whether the definition on line `index` (0-based) of `lines` carries a decorator or an
// annotation: "@..." or "[...]" or "#[...]" on that line or on the lines just above it (comments
// and the continuation lines of a long decorator skipped; a blank line or the end of a statement
// stops the search).
bool annotated(const std::vector<std::string_view>& lines, size_t index);

}  // namespace talmeq_ostrel::usage
