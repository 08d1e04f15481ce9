// Name-based uses of symbols: call sites and mentions found from identifier counts, then line by
// line.

#include "talmeq_ostrel/model/usage.hpp"

#include <algorithm>
#include <tuple>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::usage {

namespace {

// Cap, in code points, on the line text a Site carries; sites cuts each hit's line to it with
// cp_cut.
constexpr size_t kMaxLineText = 300;
// The suffixes any language's names may end with, for the check of a name asked for.
constexpr tokens::Dialect kAnyDialect{"?!="};
// How far above a definition annotated looks for a marker: at most 12 lines, and never above the
// first line of the file.
constexpr size_t kMaxAnnotationLines = 12;
// Each whole 4096 bytes of a file's text costs one more step in sites, so a 9000-byte file costs 1
// + 2 = 3 steps.
constexpr size_t kStepBytes = 4096;

// symbol_at reads these columns by position, with end_line as column 7. The trailing space lets a
// WHERE clause be appended directly.
constexpr const char* kSymbolColumns =
    "SELECT s.id, s.file_id, s.name, s.fqn, s.kind, f.path, s.line, s.end_line, s.scope "
    "FROM symbols s JOIN files f ON f.id = s.file_id ";

// end_line starts empty and is set only when its column is not NULL, so a symbol without a known
// end can still be given one by estimate_ends.
Symbol symbol_at(const store::Stmt& q) {
  Symbol s{q.int_at(0),  q.int_at(1), q.text_at(2), q.text_at(3), q.text_at(4),
           q.text_at(5), q.int_at(6), {},           q.text_at(8)};
  if (!q.is_null(7)) s.end_line = q.int_at(7);
  return s;
}

// `where` is spliced into the SQL and must refer to `value` as ?1. The ordering by path, line and
// id is the order Target::definitions keeps.
std::vector<Symbol> symbols_where(const store::Db& db, const std::string& where,
                                  const std::string& value) {
  store::Stmt q =
      db.prepare(std::string(kSymbolColumns) + where + " ORDER BY f.path, s.line, s.id");
  q.bind(1, value);
  std::vector<Symbol> out;
  while (q.step()) out.push_back(symbol_at(q));
  return out;
}

// "a.b.run", "ns::run", "Cls#run", "App\Models\Song" (by a namespace separator of the
// language table) -> "run", "Song".
std::string last_name(const std::string& fqn) {
  // Built once and then reused. find_last_of treats the set as single characters, so for "ns::run"
  // the cut is at the last ':' and "run" is kept.
  static const std::string separators = [] {
    std::string chars = ".:#/";
    for (auto separator : languages::namespace_separators()) chars += separator;
    return chars;
  }();
  size_t cut = fqn.find_last_of(separators);
  return cut == std::string::npos ? fqn : fqn.substr(cut + 1);
}

// Ends for the functions and methods ctags gives none: the line before the next one of the same
// scope, else the end of the file.
void estimate_ends(std::vector<Symbol>& scopes, std::int64_t last_line) {
  for (size_t i = 0; i < scopes.size(); ++i) {
    Symbol& s = scopes[i];
    // A class without an end keeps none, so enclosing never picks it.
    if (s.end_line || s.kind == "class") continue;
    s.end_line = last_line;
    for (size_t j = i + 1; j < scopes.size(); ++j)
      if (scopes[j].scope == s.scope && scopes[j].line > s.line) {
        s.end_line = scopes[j].line - 1;
        break;
      }
  }
}

bool marks_definition(std::string_view t) {
  return t.starts_with("@") || t.starts_with("#[") || (t.starts_with("[") && t.ends_with("]"));
}

// A "#" line counts as a comment unless it is "#[", so "# [not an attribute]" is skipped rather
// than taken for an attribute.
bool comment_line(std::string_view t) {
  return t.starts_with("//") || t.starts_with("/*") || t.starts_with("*") ||
         (t.starts_with("#") && !t.starts_with("#["));
}

}  // namespace

bool may_only_mention(std::string_view kind) {
  return std::find(std::begin(MENTION_KINDS), std::end(MENTION_KINDS), kind) !=
         std::end(MENTION_KINDS);
}

// Every whole-word occurrence must be followed, after spaces, tabs and carriage returns, by
// nothing or by one of , ] } ). For example, "initModals: () => 1," has ':' after the name and so
// is a definition. With no occurrence at all, the result is true.
bool tag_mentions(std::string_view kind, std::string_view text, std::string_view name) {
  if (!may_only_mention(kind)) return false;
  for (size_t at : tokens::word_positions(text, name)) {
    size_t next = text.find_first_not_of(" \t\r", at + name.size());
    // A member of a literal ends there, or is followed by the next member or the literal's end.
    bool member = next == std::string_view::npos ||
                  std::string_view(",]})").find(text[next]) != std::string_view::npos;
    if (!member) return false;
  }
  return true;
}

// Three lookups in turn: the exact qualified name, then each language's folder form, then the text
// taken as a plain name.
Target Search::target(const std::string& asked) {
  std::string fqn = languages::without_leading_separator(asked);
  Target t;
  t.definitions = symbols_where(db_, "WHERE s.fqn = ?1", fqn);
  if (t.definitions.empty()) {
    // A symbol named in the second form its language allows (a dotted folder path of its file,
    // "src.pkg.mod.run", for an import path "pkg.mod.run").
    for (const auto& row : languages::LANGUAGES()) {
      if (!row.symbols || !row.symbols->is_folder_form) continue;
      // The language name from the table is spliced into the SQL. The name itself is bound as ?1.
      std::string where = "WHERE s.name = ?1 AND f.language = '" + std::string(row.name) + "'";
      for (auto& s : symbols_where(db_, where, last_name(fqn)))
        if (row.symbols->is_folder_form(fqn, s.file, s.fqn)) t.definitions.push_back(std::move(s));
    }
  }
  if (t.definitions.empty()) t.definitions = symbols_where(db_, "WHERE s.name = ?1", fqn);
  // When nothing is indexed, "a.b.run" searches for "run".
  t.name = t.definitions.empty() ? last_name(fqn) : t.definitions.front().name;
  return t;
}

// The text is read once per file id and kept until forget. `lines` are views into that text, so
// they stay valid while the map entry lives. An unreadable file gives empty text and no lines.
Search::File& Search::file(std::int64_t file_id, std::string_view path, bool scoped) {
  auto it = files_.find(file_id);
  if (it == files_.end()) {
    it = files_.emplace(file_id, File{}).first;
    it->second.text = filetext::read_indexed(root_, std::string(path)).value_or("");
    it->second.lines = filetext::lines_of(it->second.text);
  }
  File& f = it->second;
  // Scopes are loaded lazily and only once. lines() passes false, so it reads only the text.
  if (!scoped || f.scoped) return f;
  f.scoped = true;
  store::Stmt q = db_.prepare(
      std::string(kSymbolColumns) +
      "WHERE s.file_id = ?1 AND s.kind IN ('function', 'method', 'class') ORDER BY s.line, s.id");
  q.bind(1, file_id);
  while (q.step()) f.scopes.push_back(symbol_at(q));
  estimate_ends(f.scopes, static_cast<std::int64_t>(f.lines.size()));
  return f;
}

const std::vector<std::string_view>& Search::lines(std::int64_t file_id, std::string_view path) {
  return file(file_id, path, false).lines;
}

std::optional<Symbol> Search::enclosing(const File& f, std::int64_t line) const {
  const Symbol* best = nullptr;
  for (bool classes : {false, true}) {
    for (const auto& s : f.scopes)
      if ((s.kind == "class") == classes && s.line <= line && s.end_line && line <= *s.end_line &&
          (!best || s.line >= best->line))
        best = &s;
    if (best) return *best;
  }
  return std::nullopt;
}

// Once truncated, it refuses even a cost that would fit. A refused cost leaves the remaining steps
// untouched; for example, with 3 steps left, asking for 5 fails.
bool Search::spend(std::uint64_t steps) {
  if (truncated_ || bound_.steps < steps) {
    truncated_ = true;
    return false;
  }
  bound_.steps -= steps;
  return true;
}

void Search::check_stop() const {
  if (bound_.stop && bound_.stop()) throw Abandoned("the search was called off");
}

namespace {

// Whether line `line` of file `file_id`, whose text is `text`, defines `name`: a tag of it there
// (in `definitions`) does more than mention it.
bool defines(
    const std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::string>>& definitions,
    std::int64_t file_id, std::int64_t line, std::string_view text, const std::string& name) {
  // True as soon as one tag on the line does more than mention the name. A line with no tag of the
  // name, or only mention tags, still yields sites.
  auto it = definitions.find({file_id, line});
  if (it == definitions.end()) return false;
  for (const auto& kind : it->second)
    if (!tag_mentions(kind, text, name)) return true;
  return false;
}

}  // namespace

std::vector<Site> Search::sites(const std::string& name, bool calls_only) {
  std::vector<Site> out;
  // Searching a name costs one step, even when no file holds it.
  if (!tokens::is_name(name, kAnyDialect) || !spend(1)) return out;
  // (file, line) -> the kinds of the name's tags on that line.
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::string>> definitions;
  store::Stmt defs = db_.prepare("SELECT file_id, line, kind FROM symbols WHERE name = ?1");
  defs.bind(1, name);
  while (defs.step()) definitions[{defs.int_at(0), defs.int_at(1)}].push_back(defs.text_at(2));

  store::Stmt q = db_.prepare(
      "SELECT f.id, f.path, f.size FROM occurrences o JOIN files f ON f.id = o.file_id "
      "WHERE o.name = ?1 ORDER BY f.path");
  q.bind(1, name);
  while (q.step()) {
    std::int64_t id = q.int_at(0);
    std::string path = q.text_at(1);
    check_stop();
    // A file too large to read costs one step and yields one unread site with line and column 0.
    if (q.int_at(2) > filetext::MAX_FILE_SIZE) {
      if (!spend(1)) break;
      unread_.insert(path);
      Site site;
      site.file_id = id;
      site.file = path;
      site.unread = true;
      out.push_back(std::move(site));
      continue;
    }
    const File& f = file(id, path);
    const tokens::Dialect& dialect = languages::dialect_of(languages::language_of(path));
    // Running out here ends the whole search, and the answer keeps the sites found so far.
    if (!spend(1 + f.text.size() / kStepBytes)) break;
    // One search of the whole text; each hit then mapped to its line.
    for (size_t at : tokens::word_positions(f.text, name, dialect)) {
      auto after = std::upper_bound(f.lines.begin(), f.lines.end(), f.text.data() + at,
                                    [](const char* p, std::string_view l) { return p < l.data(); });
      if (after == f.lines.begin()) continue;
      size_t i = static_cast<size_t>(after - f.lines.begin()) - 1;
      std::string_view text = f.lines[i];
      size_t column = at - static_cast<size_t>(text.data() - f.text.data());
      std::int64_t line = static_cast<std::int64_t>(i + 1);
      // A column past the line's end means the hit lies in the line break, outside the line's
      // view.
      if (column >= text.size() || defines(definitions, id, line, text, name)) continue;
      bool call = tokens::called(text, column, name, dialect);
      if (calls_only && !call) continue;
      if (!spend(1)) break;
      // The byte column is turned into a 1-based count of code points.
      out.push_back({id, path, line,
                     static_cast<std::int64_t>(plovet::base::cp_length(text.substr(0, column))) + 1,
                     plovet::base::cp_cut(text, kMaxLineText), call, enclosing(f, line)});
    }
  }
  return out;
}

// Breadth-first: each level searches the functions and methods that enclose the previous level's
// calls. Calls at the top level or directly in a class lead no further.
std::vector<Caller> Search::callers(const Target& target, int depth) {
  std::vector<Caller> out;
  std::set<std::string> searched;
  std::vector<std::string> names{target.name};
  for (int level = 1; level <= depth && !names.empty() && !truncated_; ++level) {
    std::vector<Caller> found;
    std::vector<std::string> next;
    for (const auto& name : names) {
      if (truncated_) break;
      // A name already searched at any level is skipped, so recursion and cycles end.
      if (!searched.insert(name).second) continue;
      for (auto& site : sites(name, true)) {
        if (site.enclosing && site.enclosing->kind != "class") next.push_back(site.enclosing->name);
        found.push_back({std::move(site), level});
      }
    }
    // Each level is sorted by file, line and column before it is appended, so the result is
    // ordered by depth first.
    std::stable_sort(found.begin(), found.end(), [](const Caller& a, const Caller& b) {
      return std::tie(a.site.file, a.site.line, a.site.column) <
             std::tie(b.site.file, b.site.line, b.site.column);
    });
    for (auto& c : found) out.push_back(std::move(c));
    names = std::move(next);
  }
  return out;
}

// A marker on the definition's own line counts at once, e.g. "@GetMapping(...) public String x()
// {".
bool annotated(const std::vector<std::string_view>& lines, size_t index) {
  if (index >= lines.size()) return false;
  std::string_view own = plovet::base::trimmed(lines[index]);
  if (own.starts_with("@") || own.starts_with("[") || own.starts_with("#[")) return true;
  // Lines such as ")" or "'/x'," are passed over as decorator continuations. The test's multi-line
  // @app.route reaches its marker four lines up.
  for (size_t n = 1; n <= kMaxAnnotationLines && n <= index; ++n) {
    std::string_view t = plovet::base::trimmed(lines[index - n]);
    if (t.empty()) return false;
    if (marks_definition(t)) return true;
    if (comment_line(t)) continue;
    // A line ending a statement or opening a block belongs to earlier code, so the search stops.
    if (t.ends_with(":") || t.ends_with("{") || t.ends_with("}") || t.ends_with(";")) return false;
  }
  return false;
}

}  // namespace talmeq_ostrel::usage
