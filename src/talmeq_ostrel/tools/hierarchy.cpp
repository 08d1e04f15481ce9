// get-type-hierarchy: the ancestors and descendants of a class or interface.

#include <set>

#include "talmeq_ostrel/model/hierarchy.hpp"
#include "talmeq_ostrel/tools/coverage.hpp"
#include "talmeq_ostrel/tools/table.hpp"
#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::tools {

namespace {

using hierarchy::Type;

Value type_record(const Type& t, long long depth) {
  return {{"name", t.name}, {"fqn", t.fqn},   {"kind", t.kind},   {"file", t.file},
          {"line", t.line}, {"depth", depth}, {"external", false}};
}

// A parent that is not indexed: known by the name it is written with only.
Value external_record(const std::string& written, long long depth) {
  return {{"name", hierarchy::short_name(written)},
          {"fqn", written},
          {"kind", nullptr},
          {"file", nullptr},
          {"line", nullptr},
          {"depth", depth},
          {"external", true}};
}

// Breadth first up the parents, to `depth` levels; each type once, at its shallowest depth.
Value ancestors(const hierarchy::Types& types, const Type& target, long long depth) {
  Value out = Value::array();
  std::set<std::int64_t> seen{target.id};
  std::set<std::string> seen_external;
  std::vector<Type> frontier{target};
  for (long long level = 1; level <= depth && !frontier.empty(); ++level) {
    std::vector<Type> next;
    for (const auto& t : frontier)
      for (const auto& parent : types.parents(t)) {
        if (hierarchy::short_name(parent).empty()) continue;
        auto resolved = types.resolve(t, parent);
        if (!resolved) {
          if (seen_external.insert(parent).second) out.push_back(external_record(parent, level));
        } else if (seen.insert(resolved->id).second) {
          out.push_back(type_record(*resolved, level));
          next.push_back(std::move(*resolved));
        }
      }
    frontier = std::move(next);
  }
  return out;
}

// Breadth first down the children, to `depth` levels.
Value descendants(const hierarchy::Types& types, const Type& target, long long depth) {
  Value out = Value::array();
  std::set<std::int64_t> seen{target.id};
  std::vector<Type> frontier{target};
  for (long long level = 1; level <= depth && !frontier.empty(); ++level) {
    std::vector<Type> next;
    for (const auto& t : frontier)
      for (auto& child : types.children(t))
        if (seen.insert(child.id).second) {
          out.push_back(type_record(child, level));
          next.push_back(std::move(child));
        }
    frontier = std::move(next);
  }
  return out;
}

// The types of `found`, one per qualified name (the first of each): several when the name asked
// for is a plain name that types of several qualified names share.
std::vector<Type> one_per_name(const std::vector<Type>& found) {
  std::vector<Type> out;
  std::set<std::string> names;
  for (const auto& t : found)
    if (names.insert(t.fqn).second) out.push_back(t);
  return out;
}

}  // namespace

Value get_type_hierarchy(const Context& ctx, const Value& args) {
  std::string fqn = args.at("fqn").get<std::string>();
  std::string direction = args.value("direction", "both");
  long long depth = args.value("depth", 5LL);
  hierarchy::Types types(ctx.db, ctx.root);
  auto found = one_per_name(types.find(fqn));
  bool ambiguous = found.size() > 1;
  Value answer = Value::object();
  answer["target"] = fqn;
  answer["found"] = !found.empty();
  answer["ambiguous"] = ambiguous;
  answer["type"] = found.empty() || ambiguous ? Value(nullptr) : type_record(found.front(), 0);
  if (ambiguous) {  // the caller picks one of them by its qualified name
    answer["candidates"] = Value::array();
    for (const auto& t : found) answer["candidates"].push_back(type_record(t, 0));
  }
  answer["ancestors"] = Value::array();
  answer["descendants"] = Value::array();
  if (found.empty()) coverage::note_undefined(ctx, answer, fqn);
  if (found.empty() || ambiguous) return answer;
  if (direction != "descendants") answer["ancestors"] = ancestors(types, found.front(), depth);
  if (direction != "ancestors") answer["descendants"] = descendants(types, found.front(), depth);
  return answer;
}

}  // namespace talmeq_ostrel::tools
