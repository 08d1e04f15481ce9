// get-dead-code: functions, methods and classes whose name occurs nowhere but where they are
// defined. Conservative: entry points (route handlers, migrations and what a framework finds by
// its own conventions), constructors, special names, symbols of test files and of files that are
// not the project's own code (vendored, generated, minified), decorated or annotated symbols,
// methods declared `override`, named function expressions (used where they are written), and
// methods that may override or implement another (a parent outside the project included) are
// never reported; a line ctags tags with a name it only mentions (a member of an array or object
// literal) is a use of it. While a file is left out of the index for its name, nothing is
// reported, and the answer says so.

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/lang/common/built_names.hpp"
#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/model/hierarchy.hpp"
#include "talmeq_ostrel/model/routes.hpp"
#include "talmeq_ostrel/model/usage.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"
#include "talmeq_ostrel/tools/coverage.hpp"
#include "talmeq_ostrel/tools/table.hpp"
#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::tools {

namespace {

// The files of the project's own code (not test files, nor vendored, generated or minified files:
// vendored::Classifier), of the component ?1 when it is bound.
constexpr const char* kCandidateFiles =
    "SELECT id, path FROM files WHERE is_test = 0 AND origin = '' AND "
    "(?1 IS NULL OR component = ?1)";

// The functions, methods and classes: read in the table's own order, which keeps each file's
// symbols together, and costs a fraction of reading them by path and line through the join and
// the index (the answer is put in that order at the end).
constexpr const char* kCandidates =
    "SELECT id, file_id, name, fqn, kind, line, scope FROM symbols NOT INDEXED "
    "WHERE kind IN ('function', 'method', 'class') ORDER BY id";

// A file candidates may come from: its path, and its rank among them in path order.
struct CandidateFile {
  std::string path;
  std::size_t rank = 0;
};

std::unordered_map<std::int64_t, CandidateFile> candidate_files(
    const Context& ctx, const std::optional<std::string>& component) {
  std::unordered_map<std::int64_t, CandidateFile> files;
  store::Stmt q = ctx.db.prepare(kCandidateFiles);
  if (component) q.bind(1, *component);  // unbound: NULL, every component
  while (q.step()) files[q.int_at(0)].path = q.text_at(1);
  std::vector<CandidateFile*> by_path;
  by_path.reserve(files.size());
  for (auto& [id, file] : files) by_path.push_back(&file);
  std::sort(by_path.begin(), by_path.end(),
            [](const CandidateFile* a, const CandidateFile* b) { return a->path < b->path; });
  for (std::size_t rank = 0; rank < by_path.size(); ++rank) by_path[rank]->rank = rank;
  return files;
}

// A dead symbol's record and where it goes in the answer: by path, line and symbol id.
struct Found {
  std::size_t rank;
  std::int64_t line, id;
  Value record;
};

// The records of `found` in path, line and id order.
Value in_path_order(std::vector<Found> found) {
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.rank, a.line, a.id) < std::tie(b.rank, b.line, b.id);
  });
  Value dead = Value::array();
  dead.get_ref<Value::array_t&>().reserve(found.size());
  for (Found& item : found) dead.push_back(std::move(item.record));
  return dead;
}

// What the index says of a defined name: the distinct lines that define a symbol of it, and how
// often it occurs in all indexed text.
struct NameFacts {
  std::int64_t file = -1, line = -1;  // the last site counted
  long long sites = 0;
  long long uses = 0;
};
using Names = strings::TextMap<NameFacts>;

// Every name a symbol is defined under, with its sites counted (its uses are counted by
// count_uses). The rows come file by file and in line order within a file, so a repeated site
// is the last one seen for its name.
Names defined_names(const Context& ctx) {
  Names names;
  // An impl block names its type without defining it.
  store::Stmt q = ctx.db.prepare(
      "SELECT name, file_id, line FROM symbols WHERE kind <> 'implementation' ORDER BY id");
  while (q.step()) {
    std::string_view name = q.text_view_at(0);
    auto found = names.find(name);
    NameFacts& facts = found != names.end() ? found->second : names[std::string(name)];
    if (facts.file == q.int_at(1) && facts.line == q.int_at(2)) continue;
    facts = {q.int_at(1), q.int_at(2), facts.sites + 1, 0};
  }
  return names;
}

// The facts of `name`; none counted when no symbol is defined under it.
const NameFacts& facts_of(const Names& names, std::string_view name) {
  static const NameFacts kNone;
  auto found = names.find(name);
  return found == names.end() ? kNone : found->second;
}

// The names built at run time.
struct BuiltNames {
  std::vector<lang::BuiltName> names;

  // Whether a name built at run time may be `name`, or `fqn` its qualified name.
  bool built(std::string_view name, std::string_view fqn) const {
    for (const auto& built : names)
      if (built.may_name(name, fqn)) return true;
    return false;
  }
};

// Adds to each of `names` how often it occurs in all indexed text (only a defined name can be a
// candidate, so no other is kept), and answers the names built at run time. The counts come by
// name from the index of names, so each name is looked up once for all its files' counts.
BuiltNames count_uses(const Context& ctx, Names& names) {
  BuiltNames built;
  store::Stmt q = ctx.db.prepare("SELECT name, count FROM occurrences ORDER BY name");
  std::string previous;        // the name of the rows before
  NameFacts* facts = nullptr;  // its entry in `names`, nullptr when it has none
  for (bool first = true; q.step(); first = false) {
    std::string_view name = q.text_view_at(0);
    if (first || name != previous) {
      previous.assign(name);
      std::optional<lang::BuiltName> built_name = lang::BuiltName::of(name);
      auto defined = built_name ? names.end() : names.find(name);
      facts = defined == names.end() ? nullptr : &defined->second;
      if (built_name) built.names.push_back(std::move(*built_name));
    }
    if (facts) facts->uses += q.int_at(1);
  }
  return built;
}

// Whether a definition line declares an override (an `override` modifier): the method
// replaces a parent's, which callers reach through the parent.
bool declares_override(std::string_view line) {
  for (size_t at = line.find("override"); at != std::string_view::npos;
       at = line.find("override", at + 1)) {
    bool starts = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t';
    if (starts && at + 8 < line.size() && line[at + 8] == ' ') return true;
  }
  return false;
}

// What a definition line assigns to the property `name` (`exports.name = function ...`,
// `module.exports = {`): the text after the "="; nullopt when it assigns no such property. What
// it assigns is reached through the property.
std::optional<std::string_view> assigned_to_property(std::string_view line, std::string_view name) {
  size_t property = line.find(std::string(".").append(name));
  if (property == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(property + 1 + name.size());
  size_t eq = rest.find_first_not_of(" \t");
  if (eq == std::string_view::npos || rest[eq] != '=' || rest.substr(eq).starts_with("=="))
    return std::nullopt;
  return strings::trim_front(rest.substr(eq + 1));
}

// Whether a definition line writes `function name(` as an expression (an argument, a value
// assigned or returned, ...) rather than a declaration, or assigns a function to the property
// `name`: such a function is used where it is written.
bool function_expression(std::string_view line, std::string_view name) {
  auto assigned = assigned_to_property(line, name);
  if (assigned && assigned->find("function") != std::string_view::npos) return true;
  size_t at = line.find(std::string("function ").append(name));
  if (at == std::string_view::npos) at = line.find(std::string("function* ").append(name));
  if (at == std::string_view::npos) return false;
  std::string_view before = line.substr(0, at);
  before = strings::trim_back(before);
  if (before.ends_with("async")) before.remove_suffix(5);
  before = strings::trim_back(before);
  if (before.empty() || before.ends_with("export") || before.ends_with("default")) return false;
  char last = before.back();
  return last == '(' || last == ',' || last == '=' || last == ':' || last == '?' || last == '[' ||
         last == '|' || last == '&' || before.ends_with("return");
}

// The tags of a name (?1), for mentioned_on_a_tagged_line: prepared once, run for each name. They
// are put in order here rather than by SQL, which set up a sorter for each of thousands of names.
constexpr const char* kTagsOfName =
    "SELECT s.file_id, s.line, f.path, s.kind FROM symbols s JOIN files f ON f.id = s.file_id "
    "WHERE s.name = ?1";

struct Tag {
  std::int64_t file_id = 0;
  std::int64_t line = 0;
  std::string path;
  std::string kind;
};

// Whether a line ctags tags with `name` only mentions it (usage::tag_mentions): a member of an
// array or object literal, counted as a definition by defined_names but a use of the name.
// `q` is kTagsOfName, prepared.
bool mentioned_on_a_tagged_line(store::Stmt& q, usage::Search& search, std::string_view name) {
  q.reset();
  q.bind(1, name);
  std::vector<Tag> tags;
  while (q.step()) tags.push_back({q.int_at(0), q.int_at(1), q.text_at(2), q.text_at(3)});
  auto same_line = [](const Tag& a, const Tag& b) {
    return a.file_id == b.file_id && a.line == b.line;
  };
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) {
    return std::tie(a.file_id, a.line) < std::tie(b.file_id, b.line);
  });
  for (std::size_t first = 0, end = 0; first < tags.size(); first = end) {
    bool only_mentions = true;  // of the tags of this line
    for (end = first; end < tags.size() && same_line(tags[end], tags[first]); ++end) {
      if (!only_mentions) continue;
      const auto& lines = search.lines(tags[end].file_id, tags[end].path);
      std::int64_t line = tags[end].line;
      only_mentions =
          line >= 1 && static_cast<std::size_t>(line) <= lines.size() &&
          usage::tag_mentions(tags[end].kind, lines[static_cast<std::size_t>(line - 1)], name);
    }
    if (only_mentions) return true;
  }
  return false;
}

// The names a tag of a kind that may only mention its name (usage::MENTION_KINDS) carries: no
// other name is ever mentioned_on_a_tagged_line, so only these are looked up.
strings::TextSet names_with_mention_kinds(const Context& ctx) {
  strings::TextSet names;
  store::Stmt q = ctx.db.prepare("SELECT DISTINCT name FROM symbols WHERE kind = ?1");
  for (std::string_view kind : usage::MENTION_KINDS) {
    q.reset();
    q.bind(1, kind);
    while (q.step()) names.insert(q.text_at(0));
  }
  return names;
}

// The names the project's routes give as their handlers (a controller and its action, a view
// function): entry points the framework calls.
std::set<std::string, std::less<>> routed_names(const Context& ctx) {
  std::set<std::string, std::less<>> names;
  store::Stmt q = ctx.db.prepare(
      "SELECT DISTINCT f.language, e.handler FROM endpoints e JOIN files f ON f.id = e.file_id");
  while (q.step())
    for (auto& name : routes::handler_names(q.text_at(0), q.text_at(1)))
      names.insert(std::move(name));
  return names;
}

std::set<std::string, std::less<>> interface_method_names(const Context& ctx) {
  std::set<std::string, std::less<>> names;
  store::Stmt q = ctx.db.prepare(
      "SELECT DISTINCT name FROM symbols WHERE kind = 'method' AND scope_kind = 'interface'");
  while (q.step()) names.insert(q.text_at(0));
  return names;
}

// The files that declare each name without a body (C and C++ prototypes).
std::map<std::string, std::vector<std::string>, std::less<>> prototype_files(const Context& ctx) {
  std::map<std::string, std::vector<std::string>, std::less<>> files;
  store::Stmt q = ctx.db.prepare(
      "SELECT DISTINCT s.name, f.path FROM symbols s JOIN files f ON f.id = s.file_id "
      "WHERE s.kind = 'prototype'");
  while (q.step()) files[q.text_at(0)].push_back(q.text_at(1));
  return files;
}

// The files the index left out for their names (indexer::META_SKIPPED), nullopt when there are
// none: any name may be used in them.
std::optional<Value> skipped_files(const Context& ctx) {
  Value skipped = Value::parse(ctx.db.meta(indexer::META_SKIPPED).value_or(""), nullptr, false);
  if (!skipped.is_object() || !skipped.contains("count") || !skipped["count"].is_number_integer() ||
      skipped["count"].get<long long>() <= 0)
    return std::nullopt;
  return skipped;
}

// Whether a name is mentioned_on_a_tagged_line, looked up once per name: the answer holds for
// every symbol of the name, and a name that thousands of methods share would otherwise read all
// their tags once for each of them. Only the names a tag of a mention kind carries are looked up.
class Mentions {
 public:
  Mentions(const Context& ctx, usage::Search& search)
      : search_(search),
        names_(names_with_mention_kinds(ctx)),
        tags_(ctx.db.prepare(kTagsOfName)) {}

  bool only_mentioned(std::string_view name) {
    if (!names_.contains(name)) return false;
    auto known = answers_.find(name);
    if (known == answers_.end())
      known = answers_.emplace(std::string(name), mentioned_on_a_tagged_line(tags_, search_, name))
                  .first;
    return known->second;
  }

 private:
  usage::Search& search_;
  strings::TextSet names_;          // names_with_mention_kinds
  store::Stmt tags_;                // kTagsOfName
  strings::TextMap<bool> answers_;  // name -> mentioned_on_a_tagged_line
};

// The files of the repository as discovery conventions read them, each read once.
class RepositoryFiles {
 public:
  explicit RepositoryFiles(const std::filesystem::path& root) : root_(root) {}

  const std::optional<std::string>& operator()(std::string_view path) {
    auto known = texts_.find(path);
    if (known == texts_.end())
      known =
          texts_.emplace(std::string(path), filetext::read_indexed(root_, std::string(path))).first;
    return known->second;
  }

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>, std::less<>> texts_;
};

constexpr const char* kNeverUsed = "never used outside its definition";
constexpr const char* kPublished =
    "never used inside the repository, but public API it publishes (a library's package, an "
    "installed header): its users may call it, so it is not safe to delete";

Value dead_record(std::string_view name, std::string_view fqn, std::string_view kind,
                  std::string_view path, std::int64_t line, const char* reason) {
  Value record = toolkit::record(6);
  // Appended in place: record[key] would first look through the members already there, and
  // make each value null before it is given.
  auto& members = record.get_ref<Value::object_t&>();
  members.emplace_back("name", name);
  members.emplace_back("fqn", fqn);
  members.emplace_back("kind", kind);
  members.emplace_back("file", path);
  members.emplace_back("line", line);
  members.emplace_back("reason", reason);
  return record;
}

// The answer: the dead symbols, apart from them the `published` ones no code of the repository
// uses, the precision, and what it cannot hold: nothing at all while files are `skipped` for
// their names, and the symbols of files no reader reads, none of which is known.
Value answer_of(const Context& ctx, Value dead, Value published = Value::array(),
                std::optional<Value> skipped = std::nullopt) {
  Value answer = toolkit::record(6);  // room for all: a growing record copies its members
  answer["symbols"] = std::move(dead);
  answer["public_api"] = std::move(published);
  answer["precision"] = usage::PRECISION;
  if (skipped) {
    answer["skipped_files"] = std::move(*skipped);
    answer["note"] =
        "nothing is reported while files are left out of the index for their names "
        "(skipped_files): any name may be used in them";
  }
  coverage::note_unread(answer, coverage::unread_languages(ctx),
                        "none of their symbols can be reported as dead code");
  return answer;
}

}  // namespace

Value get_dead_code(const Context& ctx, const Value& args) {
  auto component = toolkit::component_arg(ctx, args);
  // Dead code errs towards "used": a name may be used in a file the index left out.
  if (std::optional<Value> skipped = skipped_files(ctx))
    return answer_of(ctx, Value::array(), Value::array(), std::move(skipped));
  hierarchy::Types types(ctx.db);
  usage::Search search(ctx.db, ctx.root);
  std::set<std::string, std::less<>> declared_by_interfaces = interface_method_names(ctx);
  std::set<std::string, std::less<>> routed = routed_names(ctx);
  Names names = defined_names(ctx);
  BuiltNames built = count_uses(ctx, names);
  auto files = candidate_files(ctx, component);
  store::Stmt q = ctx.db.prepare(kCandidates);

  // Dead: every occurrence of the name is one of its definitions (each definition line holds the
  // name once), so nothing else names it.
  std::vector<Found> found, published;
  Mentions mentions(ctx, search);
  RepositoryFiles repository(ctx.root);
  auto prototypes = prototype_files(ctx);
  std::int64_t previous_file = -1;
  const CandidateFile* file = nullptr;            // the file's entry in `files`
  const languages::Language* language = nullptr;  // of the file, by its path
  while (q.step()) {
    std::int64_t file_id = q.int_at(1), line = q.int_at(5);
    // A file's symbols come together: the text of the file before is no longer needed.
    if (file_id != previous_file) {
      search.forget(std::exchange(previous_file, file_id));
      auto entry = files.find(file_id);
      file = entry == files.end() ? nullptr : &entry->second;
      language = file ? languages::of_path(file->path) : nullptr;
    }
    if (!file) continue;  // a test file, or not the project's own code
    // Views of the row's texts, valid until the next step: most candidates are left out before
    // any of them is needed as a string.
    std::string_view name = q.text_view_at(2), kind = q.text_view_at(4), path = file->path,
                     scope = q.text_view_at(6);
    if (!tokens::is_identifier(name) || languages::called_by_runtime(language, name) ||
        routed.contains(name))
      continue;
    const NameFacts& facts = facts_of(names, name);
    long long count = facts.uses;
    if (count != 0 && count != facts.sites) continue;
    if (built.built(name, q.text_view_at(3))) continue;  // named at run time
    if (mentions.only_mentioned(name)) continue;
    if (kind == "class" && languages::in_migration_folder(language, path))
      continue;  // run by its place
    if (kind == "method") {
      if (name == hierarchy::last_part(scope) || declared_by_interfaces.contains(name))
        continue;  // constructor, implementation
      if (types.may_override(file_id, scope, line, name) ||
          types.in_trait_impl(file_id, scope, line))
        continue;
    }
    const auto& lines = search.lines(file_id, path);
    if (usage::annotated(lines, static_cast<size_t>(line - 1))) continue;
    std::string_view text;
    if (line >= 1 && static_cast<size_t>(line) <= lines.size())
      text = lines[static_cast<size_t>(line - 1)];
    // A name the line does not write (a class named after its file) occurs only where it is used.
    if (tokens::word_positions(text, name).empty() ? count != 0 : count == 0) continue;
    if (kind == "method" && declares_override(text)) continue;
    if (kind == "function" && function_expression(text, name)) continue;
    // An object assigned to a property, which ctags tags as a class (`module.exports = {`).
    if (kind == "class" && assigned_to_property(text, name).value_or("").starts_with("{")) continue;
    lang::Candidate candidate{path, kind, name, scope, text, {}, {}, std::ref(repository)};
    if (auto declared = prototypes.find(name); declared != prototypes.end())
      candidate.declared_in.assign(declared->second.begin(), declared->second.end());
    if (kind == "class") candidate.outside_parents = types.outside_parents(q.int_at(0));
    if (languages::discovered(language, candidate)) continue;  // found and run by a framework
    bool api = languages::published(language, candidate);
    (api ? published : found)
        .push_back({file->rank, line, q.int_at(0),
                    dead_record(name, q.text_view_at(3), kind, path, line,
                                api ? kPublished : kNeverUsed)});
  }
  return answer_of(ctx, in_path_order(std::move(found)), in_path_order(std::move(published)));
}

}  // namespace talmeq_ostrel::tools
