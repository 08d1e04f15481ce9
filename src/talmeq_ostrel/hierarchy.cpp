#include "talmeq_ostrel/hierarchy.hpp"

#include <algorithm>
#include <set>

#include "talmeq_ostrel/imports.hpp"
#include "talmeq_ostrel/tokens.hpp"

namespace talmeq_ostrel::hierarchy {

namespace {

constexpr const char* kTypeColumns =
    "SELECT s.id, s.file_id, s.name, s.fqn, s.kind, f.path, s.language, s.line "
    "FROM symbols s JOIN files f ON f.id = s.file_id WHERE s.kind IN ('class', 'interface', 'type') AND ";

constexpr int kMaxAncestry = 32;

// How well `candidate` fits as the parent of `child`: lower is better.
int distance(const Type& child, const Type& candidate) {
  if (candidate.file_id == child.file_id) return 0;
  if (imports::dir_of(candidate.file) == imports::dir_of(child.file)) return 1;
  if (candidate.language == child.language) return 2;
  return 3;
}

}  // namespace

std::string short_name(std::string_view parent) {
  if (parent.find('=') != std::string_view::npos) return "";
  size_t cut = parent.find_first_of("<[(");
  std::string_view name = parent.substr(0, cut);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  name = tokens::trailing_identifier(last_part(name));
  return std::string(name);
}

std::string_view last_part(std::string_view scope) {
  size_t cut = scope.find_last_of(".:");
  return cut == std::string_view::npos ? scope : scope.substr(cut + 1);
}

Types::Types(const store::Db& db) : db_(db) {
  store::Stmt q = db.prepare("SELECT symbol_id, parent FROM inherits ORDER BY symbol_id, position");
  while (q.step()) {
    std::string parent = q.text_at(1);
    parents_[q.int_at(0)].push_back(parent);
    std::string plain = short_name(parent);
    if (!plain.empty()) named_by_[plain].push_back(q.int_at(0));
  }
}

std::vector<Type> Types::query(const std::string& where, const std::string& value) const {
  store::Stmt q = db_.prepare(std::string(kTypeColumns) + where + " ORDER BY f.path, s.line, s.id");
  q.bind(1, value);
  std::vector<Type> out;
  while (q.step())
    out.push_back({q.int_at(0), q.int_at(1), q.text_at(2), q.text_at(3), q.text_at(4), q.text_at(5), q.text_at(6),
                   q.int_at(7)});
  return out;
}

std::vector<Type> Types::find(const std::string& name) const {
  auto found = query("s.fqn = ?1", name);
  return found.empty() ? query("s.name = ?1", name) : found;
}

std::vector<std::string> Types::parents(const Type& t) const {
  auto it = parents_.find(t.id);
  return it == parents_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<Type> Types::resolve(const Type& child, const std::string& parent) const {
  std::string plain = short_name(parent);
  if (plain.empty()) return std::nullopt;
  std::optional<Type> best;
  for (auto& candidate : query("s.name = ?1", plain)) {
    if (candidate.id == child.id) continue;
    if (!best || distance(child, candidate) < distance(child, *best)) best = std::move(candidate);
  }
  return best;
}

std::vector<Type> Types::children(const Type& t) const {
  std::vector<Type> out;
  auto it = named_by_.find(t.name);
  if (it == named_by_.end()) return out;
  std::set<std::int64_t> ids(it->second.begin(), it->second.end());
  store::Stmt q = db_.prepare(std::string(kTypeColumns) + "s.id = ?1");
  for (std::int64_t id : ids) {
    q.bind(1, id);
    if (q.step()) {
      Type child{q.int_at(0), q.int_at(1), q.text_at(2), q.text_at(3), q.text_at(4), q.text_at(5), q.text_at(6),
                 q.int_at(7)};
      for (const auto& parent : parents(child)) {
        auto resolved = short_name(parent) == t.name ? resolve(child, parent) : std::nullopt;
        if (resolved && resolved->id == t.id) {
          out.push_back(std::move(child));
          break;
        }
      }
    }
    q.reset();
  }
  std::sort(out.begin(), out.end(), [](const Type& a, const Type& b) {
    return std::tie(a.file, a.line, a.id) < std::tie(b.file, b.line, b.id);
  });
  return out;
}

bool Types::declares_method(const Type& t, const std::string& name) const {
  store::Stmt q = db_.prepare(
      "SELECT scope FROM symbols WHERE file_id = ?1 AND name = ?2 AND kind IN ('method', 'function')");
  q.bind(1, t.file_id).bind(2, name);
  while (q.step())
    if (last_part(q.text_at(0)) == t.name) return true;
  return false;
}

bool Types::may_override(std::int64_t file_id, std::string_view scope, std::int64_t line, const std::string& name) const {
  std::optional<Type> owner;
  for (auto& t : query("s.name = ?1", std::string(last_part(scope))))
    if (t.file_id == file_id && t.line <= line && (!owner || t.line > owner->line)) owner = std::move(t);
  if (!owner) return false;
  std::set<std::int64_t> seen{owner->id};
  std::vector<Type> frontier{*owner};
  for (int level = 0; level < kMaxAncestry && !frontier.empty(); ++level) {
    std::vector<Type> next;
    for (const auto& t : frontier)
      for (const auto& parent : parents(t)) {
        if (short_name(parent).empty()) continue;
        auto resolved = resolve(t, parent);
        if (!resolved) return true;
        if (!seen.insert(resolved->id).second) continue;
        if (declares_method(*resolved, name)) return true;
        next.push_back(std::move(*resolved));
      }
    frontier = std::move(next);
  }
  return false;
}

}  // namespace talmeq_ostrel::hierarchy
