/*
 * Loads class, interface and type symbols and their inheritance lists from the index database
 * once, then answers parent, child and override questions in memory. A parent name is cut down to
 * a short name and resolved to the same-named type closest to the child: same file first, then
 * same directory, then same language. Rust trait impls add their trait as a parent of the nearest
 * type bearing the impl's name, and are kept per file for in_trait_impl. declares_method queries
 * the database through the referenced `db_` each time it is called, so that database must outlive
 * the object.
 */
#include "talmeq_ostrel/hierarchy.hpp"

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_map>

#include "talmeq_ostrel/imports.hpp"
#include "talmeq_ostrel/tokens.hpp"

namespace talmeq_ostrel::hierarchy {

namespace {

// Caps how many ancestor levels may_override walks.
constexpr int kMaxAncestry = 32;

// How well `candidate` fits as the parent of `child`: lower is better.
int distance(const Type& child, const Type& candidate) {
  // Ranks run from 0 to 3. Callers replace a candidate only on a strictly lower rank, so a tie
  // keeps the candidate met first, which is the earliest by path and line.
  if (candidate.file_id == child.file_id) return 0;
  if (imports::dir_of(candidate.file) == imports::dir_of(child.file)) return 1;
  if (candidate.language == child.language) return 2;
  return 3;
}

}  // namespace

// Parent text containing '=' yields "" and is never resolved. For "pkg.Base<T>", the cut at '<'
// leaves "pkg.Base", last_part gives "Base", and its trailing identifier is returned.
std::string short_name(std::string_view parent) {
  if (parent.find('=') != std::string_view::npos) return "";
  size_t cut = parent.find_first_of("<[(");
  std::string_view name = parent.substr(0, cut);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  name = tokens::trailing_identifier(last_part(name));
  return std::string(name);
}

// Cuts after the last '.' or ':' in the scope: "a::b.C" gives "C", and "a::b" gives "b".
std::string_view last_part(std::string_view scope) {
  size_t cut = scope.find_last_of(".:");
  return cut == std::string_view::npos ? scope : scope.substr(cut + 1);
}

Types::Types(const store::Db& db) : db_(db) {
  // The types in file order (the table's own order), then sorted by path and line here: cheaper
  // than a join and a sort in SQL for the tens of thousands of types of a large tree.
  std::unordered_map<std::int64_t, std::string> paths;
  store::Stmt files = db.prepare("SELECT id, path FROM files");
  while (files.step()) paths.emplace(files.int_at(0), files.text_at(1));
  const char* where = " FROM symbols WHERE kind IN ('class', 'interface', 'type')";
  store::Stmt count = db.prepare(std::string("SELECT COUNT(*)") + where);
  count.step();
  types_.reserve(static_cast<size_t>(count.int_at(0)));
  store::Stmt types =
      db.prepare(std::string("SELECT id, file_id, name, fqn, kind, language, line") + where);
  while (types.step()) {
    Type& t = types_.emplace_back();
    t.id = types.int_at(0);
    t.file_id = types.int_at(1);
    t.name = types.text_at(2);
    t.fqn = types.text_at(3);
    t.kind = types.text_at(4);
    // operator[] inserts an empty path for a file id that has no files row.
    t.file = paths[t.file_id];
    t.language = types.text_at(5);
    t.line = types.int_at(6);
  }
  // The sort comes before by_name_ and by_id_ are built, so their indices refer to sorted
  // positions and named() lists candidates in path and line order.
  std::sort(types_.begin(), types_.end(), [](const Type& a, const Type& b) {
    return std::tie(a.file, a.line, a.id) < std::tie(b.file, b.line, b.id);
  });
  for (size_t i = 0; i < types_.size(); ++i) {
    by_name_[types_[i].name].push_back(i);
    by_id_[types_[i].id] = i;
  }
  // Ordering by position keeps each type's parents in declared order. named_by_ maps a parent's
  // short name to the ids of the types that name it, which children() reads.
  store::Stmt q = db.prepare("SELECT symbol_id, parent FROM inherits ORDER BY symbol_id, position");
  while (q.step()) {
    std::string parent = q.text_at(1);
    parents_[q.int_at(0)].push_back(parent);
    std::string plain = short_name(parent);
    if (!plain.empty()) named_by_[plain].push_back(q.int_at(0));
  }
  read_impls(paths);
}

// Rust impl blocks: the trait of `impl Trait for Type` is a parent of the nearest type named
// Type, and the block is remembered for in_trait_impl.
void Types::read_impls(const std::unordered_map<std::int64_t, std::string>& paths) {
  // The LEFT JOIN gives one row per inherits entry, or a single row with a null parent for an impl
  // without a trait.
  store::Stmt q = db_.prepare(
      "SELECT s.id, s.file_id, s.name, s.line, i.parent FROM symbols s "
      "LEFT JOIN inherits i ON i.symbol_id = s.id WHERE s.kind = 'implementation' "
      "ORDER BY s.id, i.position");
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
    block.language = "rust";
    const Type* owner = nullptr;
    // The block carries only file_id, file and language, which is all distance reads. When no type
    // has the impl's name, the trait is recorded only in impls_.
    for (size_t i : named(impl.name))
      if (!owner || distance(block, types_[i]) < distance(block, *owner)) owner = &types_[i];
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

const std::vector<size_t>& Types::named(const std::string& name) const {
  // The static empty vector lets an unknown name return a reference.
  static const std::vector<size_t> kNone;
  auto it = by_name_.find(name);
  return it == by_name_.end() ? kNone : it->second;
}

// Exact fqn matches win; only when there are none are short-name matches returned.
std::vector<Type> Types::find(const std::string& name) const {
  std::vector<Type> found;
  for (const auto& t : types_)
    if (t.fqn == name) found.push_back(t);
  if (found.empty())
    for (size_t i : named(name)) found.push_back(types_[i]);
  return found;
}

std::vector<std::string> Types::parents(const Type& t) const {
  auto it = parents_.find(t.id);
  return it == parents_.end() ? std::vector<std::string>{} : it->second;
}

// The child itself is skipped, so a parent named like the child resolves to some other type of
// that name, or to none.
std::optional<Type> Types::resolve(const Type& child, const std::string& parent) const {
  std::string plain = short_name(parent);
  if (plain.empty()) return std::nullopt;
  const Type* best = nullptr;
  for (size_t i : named(plain)) {
    const Type& candidate = types_[i];
    if (candidate.id == child.id) continue;
    if (!best || distance(child, candidate) < distance(child, *best)) best = &candidate;
  }
  return best ? std::optional<Type>(*best) : std::nullopt;
}

// Candidates are the types whose parent lists name `t`'s name. A candidate is kept only when one
// of those parents resolves to `t` itself, so a same-named type elsewhere does not collect them.
// The set drops ids that appear twice.
std::vector<Type> Types::children(const Type& t) const {
  std::vector<Type> out;
  auto it = named_by_.find(t.name);
  if (it == named_by_.end()) return out;
  std::set<std::int64_t> ids(it->second.begin(), it->second.end());
  for (std::int64_t id : ids) {
    auto at = by_id_.find(id);
    if (at == by_id_.end()) continue;
    const Type& child = types_[at->second];
    for (const auto& parent : parents(child)) {
      auto resolved = short_name(parent) == t.name ? resolve(child, parent) : std::nullopt;
      if (resolved && resolved->id == t.id) {
        out.push_back(child);
        break;
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const Type& a, const Type& b) {
    return std::tie(a.file, a.line, a.id) < std::tie(b.file, b.line, b.id);
  });
  return out;
}

bool Types::declares_method(const Type& t, const std::string& name) const {
  // The statement is prepared on the first call, then reused and reset after each use. A match
  // needs only the scope's last part to equal the type's name.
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

// The owner is the latest type in the file, at or before `line`, that is named like the scope's
// last part. Without an owner, or when the owner has no parents, the answer is false. Otherwise
// ancestors are walked breadth-first.
bool Types::may_override(std::int64_t file_id, std::string_view scope, std::int64_t line,
                         const std::string& name) const {
  const Type* owner = nullptr;
  for (size_t i : named(std::string(last_part(scope)))) {
    const Type& t = types_[i];
    if (t.file_id == file_id && t.line <= line && (!owner || t.line > owner->line)) owner = &t;
  }
  if (!owner || parents(*owner).empty()) return false;
  std::set<std::int64_t> seen{owner->id};
  std::vector<Type> frontier{*owner};
  for (int level = 0; level < kMaxAncestry && !frontier.empty(); ++level) {
    std::vector<Type> next;
    for (const auto& t : frontier)
      for (const auto& parent : parents(t)) {
        if (short_name(parent).empty()) continue;
        auto resolved = resolve(t, parent);
        // A parent that resolves to no indexed type counts as a possible override, because its
        // methods cannot be checked.
        if (!resolved) return true;
        // `seen` lets each ancestor be checked once, so diamonds and cycles end.
        if (!seen.insert(resolved->id).second) continue;
        if (declares_method(*resolved, name)) return true;
        next.push_back(std::move(*resolved));
      }
    frontier = std::move(next);
  }
  return false;
}

}  // namespace talmeq_ostrel::hierarchy
