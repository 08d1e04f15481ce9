// Inheritance between indexed types: parents resolved through the child file's imports, then by
// qualified or nearest plain name.

#include "talmeq_ostrel/model/hierarchy.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/model/imports.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::hierarchy {

namespace {

constexpr int kMaxAncestry = 32;

// How well `candidate` fits as the parent of `child`: lower is better.
int distance(const Type& child, const Type& candidate) {
  if (candidate.file_id == child.file_id) return 0;
  if (paths::dir_of(candidate.file) == paths::dir_of(child.file)) return 1;
  if (candidate.language == child.language) return 2;
  return 3;
}

// The parent as written without type or call arguments and modifiers ("public ns::Base<T>" ->
// "ns::Base").
std::string written_name(std::string_view parent) {
  std::string_view name = parent.substr(0, parent.find_first_of("<[("));
  name = strings::trim_back(name);
  size_t space = name.find_last_of(" \t");
  if (space != std::string_view::npos) name.remove_prefix(space + 1);
  return std::string(name);
}

// The last part of a module as written ("a.b.C", "./c", "ns::C", "A\\B\\C" -> C).
std::string_view last_module_part(std::string_view module) {
  return strings::last_part(module, "./:\\");
}

// Whether `qualifier` ends with a namespace separator of the language table.
bool is_separator_end(const std::string& qualifier) {
  for (auto separator : languages::namespace_separators())
    if (qualifier.ends_with(separator)) return true;
  return false;
}

// Whether `fqn` ends with `written` once "::" is read as "." in both ("app.models.Account.Syncer"
// for "Account::Syncer").
bool ends_with_dotted(std::string_view fqn, std::string_view written) {
  auto dotted = [](std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      bool pair = s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':';
      out += pair ? '.' : s[i];
      i += pair ? 1 : 0;
    }
    return out;
  };
  std::string name = dotted(fqn), tail = dotted(written);
  return name == tail || name.ends_with("." + tail);
}

// `name` with "::" and each namespace separator of the language table read as ".", without a
// leading one: the form two spellings of one qualified name share.
std::string dotted_form(std::string_view name) {
  std::string out = paths::replace_all(languages::without_leading_separator(name), "::", ".");
  for (auto separator : languages::namespace_separators())
    out = paths::replace_all(out, std::string(separator), ".");
  return out;
}

// Sorts `types` by file path, line and id. The paths are ranked once (equal paths share a rank)
// and the types sorted by rank: comparing numbers rather than paths, and moving small keys
// rather than the types, is several times cheaper for the tens of thousands of types of a tree.
void sort_by_path_and_line(std::vector<Type>& types,
                           const std::unordered_map<std::int64_t, std::string>& paths) {
  std::vector<std::pair<std::string_view, std::int64_t>> files;
  files.reserve(paths.size());
  for (const auto& [id, path] : paths) files.emplace_back(path, id);
  std::sort(files.begin(), files.end());
  std::unordered_map<std::int64_t, std::size_t> rank;
  for (std::size_t i = 0, r = 0; i < files.size(); ++i) {
    if (i > 0 && files[i].first != files[i - 1].first) ++r;
    rank.emplace(files[i].second, r);
  }
  struct Key {
    std::size_t rank;
    std::int64_t line, id;
    std::size_t at;  // the type's position in `types`
  };
  std::vector<Key> keys;
  keys.reserve(types.size());
  for (std::size_t i = 0; i < types.size(); ++i)
    keys.push_back({rank.at(types[i].file_id), types[i].line, types[i].id, i});
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return std::tie(a.rank, a.line, a.id) < std::tie(b.rank, b.line, b.id);
  });
  // Puts types[keys[k].at] at k in place, one cycle of the permutation at a time: a sorted copy
  // would touch as much new memory again, which costs more than the moves.
  for (std::size_t start = 0; start < keys.size(); ++start) {
    if (keys[start].at == start) continue;
    Type held = std::move(types[start]);
    std::size_t to = start;
    while (keys[to].at != start) {
      std::size_t from = keys[to].at;
      types[to] = std::move(types[from]);
      keys[to].at = to;
      to = from;
    }
    types[to] = std::move(held);
    keys[to].at = to;
  }
}

}  // namespace

std::string short_name(std::string_view parent) {
  if (parent.find('=') != std::string_view::npos) return "";
  size_t cut = parent.find_first_of("<[(");
  std::string_view name = parent.substr(0, cut);
  name = strings::trim_back(name);
  name = tokens::trailing_identifier(last_part(name));
  return std::string(name);
}

std::string_view last_part(std::string_view scope) { return strings::last_part(scope, ".:\\"); }

Types::Types(const store::Db& db, std::filesystem::path root) : db_(db), root_(std::move(root)) {
  // The types in file order (the table's own order), then sorted by path and line here: cheaper
  // than a join and a sort in SQL for the tens of thousands of types of a large tree.
  std::unordered_map<std::int64_t, bool> tests;
  store::Stmt files = db.prepare("SELECT id, path, is_test FROM files");
  while (files.step()) {
    paths_.emplace(files.int_at(0), files.text_at(1));
    tests.emplace(files.int_at(0), files.int_at(2) != 0);
  }
  std::string where =
      " FROM symbols WHERE kind IN ('class', 'interface', 'type', 'enum') OR (kind = 'module' AND "
      "language IN " +
      languages::sql_names([](const languages::Language& row) { return row.modules_are_types; }) +
      ")";
  // Room for every type: a bound read from the index of kinds alone, where the exact count would
  // read every row it counts.
  store::Stmt count = db.prepare(
      "SELECT COUNT(*) FROM symbols WHERE kind IN ('class', 'interface', 'type', 'enum', "
      "'module')");
  count.step();
  types_.reserve(static_cast<size_t>(count.int_at(0)));
  store::Stmt types = db.prepare("SELECT id, file_id, name, fqn, kind, language, line" + where);
  while (types.step()) {
    Type& t = types_.emplace_back();
    t.id = types.int_at(0);
    t.file_id = types.int_at(1);
    // A type is named by its last part where its language names it by its whole dotted name
    // (Elixir's module `Shop.Accounts.User`), as its parents are written and looked up.
    t.name = std::string(last_part(types.text_at(2)));
    t.fqn = types.text_at(3);
    t.kind = types.text_at(4);
    t.file = paths_[t.file_id];
    t.is_test = tests[t.file_id];
    t.language = types.text_at(5);
    t.line = types.int_at(6);
  }
  sort_by_path_and_line(types_, paths_);
  by_id_.reserve(types_.size());
  for (size_t i = 0; i < types_.size(); ++i) {
    by_name_[types_[i].name].push_back(i);
    by_id_[types_[i].id] = i;
  }
  read_parents();
  read_impls(paths_);
  read_method_sets();
}

// Each method of such a language belongs to the type its scope names in the same folder (a Go
// package); an interface is covered by a type whose method set holds every method of its own.
void Types::read_method_sets() {
  std::string languages = languages::sql_names(
      [](const languages::Language& row) { return row.implements_by_methods; });
  if (languages == "('')") return;
  store::Stmt q = db_.prepare(
      "SELECT file_id, name, scope FROM symbols WHERE kind = 'method' AND language IN " +
      languages);
  while (q.step()) {
    std::string dir = paths::dir_of(paths_[q.int_at(0)]);
    std::string scope = q.text_at(2), name = q.text_at(1);
    std::string_view owner = last_part(scope);
    // A name that starts in lower case is its package's own (unexported): only a method of that
    // package, its own or promoted by embedding, has it.
    if (!name.empty() && std::islower(static_cast<unsigned char>(name[0]))) name = dir + "/" + name;
    for (size_t i : named(owner))
      if (paths::dir_of(types_[i].file) == dir) {
        own_methods_[types_[i].id].insert(name);
        break;
      }
  }
  // Method name -> the types (not interfaces) whose method set holds it.
  std::unordered_map<std::string, std::vector<size_t>> having;
  std::vector<size_t> interfaces;
  for (size_t i = 0; i < types_.size(); ++i) {
    const Type& t = types_[i];
    if (languages.find("'" + t.language + "'") == std::string::npos) continue;
    if (t.kind == "interface") {
      interfaces.push_back(i);
      continue;
    }
    for (const auto& name : method_set(t, 0)) having[name].push_back(i);
  }
  for (size_t at : interfaces) {
    const std::set<std::string>& wanted = method_set(types_[at], 0);
    const std::vector<size_t>* fewest = nullptr;  // the types having its rarest method
    bool any = !wanted.empty();
    for (auto name = wanted.begin(); any && name != wanted.end(); ++name) {
      auto it = having.find(*name);
      any = it != having.end();
      if (any && (!fewest || it->second.size() < fewest->size())) fewest = &it->second;
    }
    if (!any) continue;
    for (size_t i : *fewest) {
      const std::set<std::string>& has = method_set(types_[i], 0);
      if (std::includes(has.begin(), has.end(), wanted.begin(), wanted.end()))
        implements_[types_[i].id].push_back(at);
    }
  }
  for (const auto& [id, covered] : implements_)
    for (size_t at : covered) {
      parents_[id].push_back(types_[at].fqn);
      named_by_[types_[at].name].push_back(id);
    }
}

const std::set<std::string>& Types::method_set(const Type& t, int level) const {
  if (auto done = method_sets_.find(t.id); done != method_sets_.end()) return done->second;
  std::set<std::string> names;
  if (auto own = own_methods_.find(t.id); own != own_methods_.end()) names = own->second;
  if (level < kMaxAncestry)
    for (const auto& parent : parents_of(t.id))
      if (const Type* embedded = resolved(t, parent); embedded && embedded->id != t.id) {
        const std::set<std::string>& more = method_set(*embedded, level + 1);
        names.insert(more.begin(), more.end());
      }
  return method_sets_[t.id] = std::move(names);
}

// The parents as written, by type and position: read in the table's order and put in order here,
// which costs less than SQL's sorting them by position within each type.
void Types::read_parents() {
  struct Row {
    std::int64_t symbol_id, position;
    std::string parent;
  };
  std::vector<Row> rows;
  store::Stmt q = db_.prepare("SELECT symbol_id, position, parent FROM inherits");
  while (q.step()) rows.push_back({q.int_at(0), q.int_at(1), q.text_at(2)});
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.symbol_id, a.position) < std::tie(b.symbol_id, b.position);
  });
  for (Row& row : rows) {
    std::string plain = short_name(row.parent);
    parents_[row.symbol_id].push_back(std::move(row.parent));
    if (!plain.empty()) named_by_[plain].push_back(row.symbol_id);
  }
}

// Impl blocks (ctags' kind implementation) and extensions (Swift's `extension Item: Priced`):
// the trait of `impl Trait for Type`, or each protocol an extension conforms to, is a parent of
// the type of the extension's qualified name, else of the nearest type named Type; the block is
// remembered for in_trait_impl.
void Types::read_impls(const std::unordered_map<std::int64_t, std::string>& paths) {
  store::Stmt q = db_.prepare(
      "SELECT s.id, s.file_id, s.name, s.line, i.parent, f.language, s.fqn FROM symbols s "
      "LEFT JOIN files f ON f.id = s.file_id LEFT JOIN inherits i ON i.symbol_id = s.id "
      "WHERE s.kind IN ('implementation', 'extension') ORDER BY s.id, i.position");
  while (q.step()) {
    Impl impl{q.int_at(0), q.int_at(1), q.text_at(2), q.int_at(3), !q.is_null(4)};
    if (!impl.is_trait) {
      impls_[impl.file_id].push_back(std::move(impl));
      continue;
    }
    std::string parent = q.text_at(4);
    Type block;
    block.file_id = impl.file_id;
    auto path = paths.find(impl.file_id);
    if (path != paths.end()) block.file = path->second;
    block.language = q.text_at(5);
    const Type* owner = nullptr;
    std::string fqn = q.text_at(6);
    for (size_t i : named(impl.name)) {
      const Type& t = types_[i];
      bool same_name = t.fqn == fqn, owner_same_name = owner && owner->fqn == fqn;
      if (!owner || (same_name && !owner_same_name) ||
          (same_name == owner_same_name && distance(block, t) < distance(block, *owner)))
        owner = &t;
    }
    if (owner) {
      parents_[owner->id].push_back(parent);
      std::string plain = short_name(parent);
      if (!plain.empty()) named_by_[plain].push_back(owner->id);
    }
    impls_[impl.file_id].push_back(std::move(impl));
  }
}

bool Types::in_trait_impl(std::int64_t file_id, std::string_view scope, std::int64_t line) const {
  auto it = impls_.find(file_id);
  if (it == impls_.end()) return false;
  const Impl* nearest = nullptr;
  for (const auto& impl : it->second)
    if (impl.name == last_part(scope) && impl.line <= line &&
        (!nearest || impl.line > nearest->line))
      nearest = &impl;
  return nearest && nearest->is_trait;
}

const std::vector<size_t>& Types::named(std::string_view name) const {
  static const std::vector<size_t> kNone;
  auto it = by_name_.find(name);
  return it == by_name_.end() ? kNone : it->second;
}

std::vector<Type> Types::find(const std::string& asked) const {
  std::string name = languages::without_leading_separator(asked);
  std::vector<Type> found;
  for (const auto& t : types_)
    if (t.fqn == name) found.push_back(t);
  if (found.empty())
    for (size_t i : named(last_part(name))) {  // a name in its folder-path form
      const lang::SymbolRules* rules = languages::symbol_rules(types_[i].language);
      if (rules && rules->is_folder_form &&
          rules->is_folder_form(name, types_[i].file, types_[i].fqn))
        found.push_back(types_[i]);
    }
  if (found.empty())
    for (size_t i : named(name)) found.push_back(types_[i]);
  return found;
}

std::vector<std::string> Types::parents(const Type& t) const { return parents_of(t.id); }

const std::vector<std::string>& Types::parents_of(std::int64_t id) const {
  static const std::vector<std::string> kNone;
  auto it = parents_.find(id);
  return it == parents_.end() ? kNone : it->second;
}

std::optional<Type> Types::resolve(const Type& child, const std::string& parent) const {
  const Type* found = resolved(child, parent);
  return found ? std::optional<Type>(*found) : std::nullopt;
}

const Type* Types::resolved(const Type& child, const std::string& parent) const {
  if (auto covered = implements_.find(child.id); covered != implements_.end())
    for (size_t at : covered->second)
      if (types_[at].fqn == parent) return &types_[at];
  std::string plain = short_name(parent);
  if (plain.empty()) return nullptr;
  std::string written = written_name(parent);
  std::string qualifier = written.size() > plain.size() && written.ends_with(plain)
                              ? written.substr(0, written.size() - plain.size())
                              : std::string();
  while (!qualifier.empty() &&
         (qualifier.back() == '.' || qualifier.back() == ':' || is_separator_end(qualifier)))
    qualifier.pop_back();
  if (auto found = through_imports(child, qualifier, plain)) return found;
  if (!qualifier.empty()) return by_qualified_name(child, written);
  if (outside_module(child.file_id, plain)) return nullptr;
  const lang::SymbolRules* rules = languages::symbol_rules(child.language);
  bool lexical = rules && rules->lexical_parents;
  const Type* best = nullptr;
  std::pair<int, int> best_fit;
  for (size_t i : named(plain)) {
    const Type& candidate = types_[i];
    if (candidate.id == child.id || (candidate.is_test && !child.is_test)) continue;
    std::pair<int, int> fit{lexical ? lexical_rank(child, candidate) : 0,
                            distance(child, candidate)};
    if (fit.first < 0) continue;
    if (!best || fit < best_fit) {
      best = &candidate;
      best_fit = fit;
    }
  }
  return best;
}

int Types::lexical_rank(const Type& child, const Type& candidate) const {
  auto enclosing = [](std::string_view fqn) {
    size_t cut = fqn.rfind("::");
    return cut == std::string_view::npos ? std::string_view() : fqn.substr(0, cut);
  };
  std::string_view home = enclosing(candidate.fqn);
  int rank = 0;
  for (std::string_view scope = enclosing(child.fqn);; scope = enclosing(scope), ++rank) {
    if (scope == home) return rank;
    if (scope.empty()) break;
  }
  for (size_t i : named(last_part(home)))
    if (types_[i].fqn == home) return -1;  // nested in a type that does not enclose the child
  return rank + 1;
}

const std::vector<std::pair<std::string, std::int64_t>>& Types::imports_of(
    std::int64_t file_id) const {
  auto it = imports_.find(file_id);
  if (it != imports_.end()) return it->second;
  // Put in order by line here: SQL would set up a sorter for each of thousands of files.
  if (!imports_stmt_)
    imports_stmt_.emplace(
        db_.prepare("SELECT line, id, module, resolved_file_id FROM imports WHERE file_id = ?1 AND "
                    "resolved_file_id IS NOT NULL"));
  store::Stmt& q = *imports_stmt_;
  struct Row {
    std::int64_t line, id;
    std::string module;
    std::int64_t target;
  };
  std::vector<Row> rows;
  q.bind(1, file_id);
  while (q.step()) rows.push_back({q.int_at(0), q.int_at(1), q.text_at(2), q.int_at(3)});
  q.reset();
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(a.line, a.id) < std::tie(b.line, b.id);
  });
  auto& list = imports_[file_id];
  list.reserve(rows.size());
  for (Row& row : rows) list.emplace_back(std::move(row.module), row.target);
  return list;
}

std::optional<std::string> Types::outside_module(std::int64_t file_id,
                                                 const std::string& name) const {
  for (const std::string& module : outside_imports_of(file_id))
    if (last_module_part(module) == name) return module;
  return std::nullopt;
}

const std::vector<std::string>& Types::outside_imports_of(std::int64_t file_id) const {
  auto it = outside_imports_.find(file_id);
  if (it != outside_imports_.end()) return it->second;
  if (!outside_stmt_)
    outside_stmt_.emplace(
        db_.prepare("SELECT module FROM imports WHERE file_id = ?1 AND external <> 0"));
  store::Stmt& q = *outside_stmt_;
  auto& list = outside_imports_[file_id];
  q.bind(1, file_id);
  while (q.step()) list.push_back(q.text_at(0));
  q.reset();
  return list;
}

const Type* Types::type_in(std::int64_t file_id, const std::string& name) const {
  for (size_t i : named(name))
    if (types_[i].file_id == file_id) return &types_[i];
  return nullptr;
}

// The type `name` of the package of the file `file_id`, in a language whose packages are folders
// (an import of a Go package resolves to one of its files; the type may be in another).
const Type* Types::type_in_package(std::int64_t file_id, const std::string& name) const {
  auto path = paths_.find(file_id);
  if (path == paths_.end()) return nullptr;
  const languages::Language* row = languages::of_path(path->second);
  if (!row || row->same_package != lang::SamePackage::folder) return nullptr;
  std::string dir = paths::dir_of(path->second);
  for (size_t i : named(name))
    if (paths::dir_of(types_[i].file) == dir && !types_[i].is_test) return &types_[i];
  return nullptr;
}

// The type `name` reached through an import of `child`'s file: of the module `qualifier` names
// ("flask" for flask.Flask), or of the name itself when there is no qualifier; in the imported
// file, or one import further (a package that imports it from its module).
const Type* Types::through_imports(const Type& child, const std::string& qualifier,
                                   const std::string& name) const {
  std::string_view wanted = qualifier.empty() ? std::string_view(name) : last_part(qualifier);
  for (const auto& [module, target] : imports_of(child.file_id)) {
    bool match = last_module_part(module) == wanted ||
                 (!qualifier.empty() && (module == qualifier || module.ends_with("." + qualifier)));
    if (!match) continue;
    if (auto found = type_in(target, name)) return found;
    if (auto found = type_in_package(target, name)) return found;
    if (auto found = imported_by_name(target, name)) return found;
    if (auto found = through_all_names(target, name, child.language, 1)) return found;
  }
  return nullptr;
}

// The type `name` in a file that the file `file_id` imports it from by name (a package's
// `from .digraph import DiGraph`).
const Type* Types::imported_by_name(std::int64_t file_id, const std::string& name) const {
  for (const auto& [module, file] : imports_of(file_id))
    if (last_module_part(module) == name)
      if (auto found = type_in(file, name)) return found;
  return nullptr;
}

// The type `name` that a module imported by the file `file_id` with all its names declares or
// imports by name, or
// (at the first level) one that module in turn takes with all the names of another.
const Type* Types::through_all_names(std::int64_t file_id, const std::string& name,
                                     const std::string& language, int level) const {
  const lang::SymbolRules* rules = languages::symbol_rules(language);
  if (root_.empty() || !rules || !rules->imports_all) return nullptr;
  for (const auto& [module, target] : imports_of(file_id)) {
    if (target == file_id || !rules->imports_all(text_of(file_id), module, text_of(target), name))
      continue;
    if (auto found = type_in(target, name)) return found;
    if (auto found = imported_by_name(target, name)) return found;
    if (level < 2)
      if (auto found = through_all_names(target, name, language, level + 1)) return found;
  }
  return nullptr;
}

const std::string& Types::text_of(std::int64_t file_id) const {
  auto [it, added] = texts_.try_emplace(file_id);
  auto path = paths_.find(file_id);
  if (added && path != paths_.end())
    it->second = filetext::read_indexed(root_, path->second).value_or("");
  return it->second;
}

// The type whose qualified name is `written` ("com.acme.Base", "ns::Base") or ends in it, the
// nearest first; never a type of a test file for a child outside one.
const Type* Types::by_qualified_name(const Type& child, const std::string& as_written) const {
  const Type* best = nullptr;
  std::string written = languages::without_leading_separator(as_written);
  for (size_t i : named(short_name(written))) {
    const Type& t = types_[i];
    if (t.id == child.id || (t.is_test && !child.is_test)) continue;
    bool same = t.fqn == written || t.fqn.ends_with("." + written) ||
                t.fqn.ends_with("::" + written) || ends_with_dotted(t.fqn, written);
    for (auto separator : languages::namespace_separators())
      same = same || t.fqn.ends_with(std::string(separator) + written);
    if (same && (!best || distance(child, t) < distance(child, *best))) best = &t;
  }
  return best;
}

std::vector<Type> Types::children_where(
    std::string_view plain,
    const std::function<bool(const Type&, const std::string&)>& is_parent) const {
  std::vector<Type> out;
  auto it = named_by_.find(plain);
  if (it == named_by_.end()) return out;
  std::set<std::int64_t> ids(it->second.begin(), it->second.end());
  for (std::int64_t id : ids) {
    auto at = by_id_.find(id);
    if (at == by_id_.end()) continue;
    const Type& child = types_[at->second];
    for (const auto& parent : parents_of(child.id))
      if (is_parent(child, parent)) {
        out.push_back(child);
        break;
      }
  }
  std::sort(out.begin(), out.end(), [](const Type& a, const Type& b) {
    return std::tie(a.file, a.line, a.id) < std::tie(b.file, b.line, b.id);
  });
  return out;
}

std::vector<Type> Types::children(const Type& t) const {
  return children_where(t.name, [&](const Type& child, const std::string& parent) {
    const Type* parent_type = short_name(parent) == t.name ? resolved(child, parent) : nullptr;
    return parent_type && parent_type->id == t.id;
  });
}

bool Types::declares_method(const Type& t, std::string_view name) const {
  if (!methods_)
    methods_.emplace(
        db_.prepare("SELECT scope FROM symbols WHERE file_id = ?1 AND name = ?2 AND kind IN "
                    "('method', 'function')"));
  store::Stmt& q = *methods_;
  q.bind(1, t.file_id).bind(2, name);
  bool found = false;
  while (!found && q.step()) found = last_part(q.text_at(0)) == t.name;
  q.reset();
  return found;
}

std::vector<std::string> Types::outside_parents(std::int64_t symbol_id) const {
  std::vector<std::string> outside;
  auto at = by_id_.find(symbol_id);
  if (at == by_id_.end()) return outside;
  std::set<std::int64_t> seen{symbol_id};
  std::vector<const Type*> frontier{&types_[at->second]};
  for (int level = 0; level < kMaxAncestry && !frontier.empty(); ++level) {
    std::vector<const Type*> next;
    for (const Type* t : frontier)
      for (const auto& parent : parents_of(t->id)) {
        std::string plain = short_name(parent);
        if (plain.empty()) continue;
        if (const Type* parent_type = resolved(*t, parent)) {
          if (seen.insert(parent_type->id).second) next.push_back(parent_type);
        } else {
          outside.push_back(outside_name(*t, parent));
        }
      }
    frontier = std::move(next);
  }
  return outside;
}

std::string Types::outside_name(const Type& child, const std::string& parent) const {
  return outside_module(child.file_id, short_name(parent)).value_or(written_name(parent));
}

std::vector<Type> Types::outside_children(const std::string& name, std::string* known_as) const {
  std::string wanted = dotted_form(name);
  if (wanted.empty()) return {};
  return children_where(short_name(wanted), [&](const Type& child, const std::string& parent) {
    std::string outside = resolved(child, parent) ? "" : outside_name(child, parent);
    if (outside.empty() || dotted_form(outside) != wanted) return false;
    if (known_as && known_as->empty()) *known_as = outside;
    return true;
  });
}

bool Types::may_override(std::int64_t file_id, std::string_view scope, std::int64_t line,
                         std::string_view name) const {
  const Type* owner = nullptr;
  for (size_t i : named(last_part(scope))) {
    const Type& t = types_[i];
    if (t.file_id == file_id && t.line <= line && (!owner || t.line > owner->line)) owner = &t;
  }
  if (!owner || parents_of(owner->id).empty()) return false;
  std::set<std::int64_t> seen{owner->id};
  std::vector<const Type*> frontier{owner};
  for (int level = 0; level < kMaxAncestry && !frontier.empty(); ++level) {
    std::vector<const Type*> next;
    for (const Type* t : frontier)
      for (const auto& parent : parents_of(t->id)) {
        if (short_name(parent).empty()) continue;
        const Type* parent_type = resolved(*t, parent);
        if (!parent_type) return true;
        if (!seen.insert(parent_type->id).second) continue;
        if (declares_method(*parent_type, name)) return true;
        next.push_back(parent_type);
      }
    frontier = std::move(next);
  }
  return false;
}

}  // namespace talmeq_ostrel::hierarchy
