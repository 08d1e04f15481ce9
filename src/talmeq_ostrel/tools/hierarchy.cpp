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
          std::string name = types.outside_name(t, parent);
          if (seen_external.insert(name).second) out.push_back(external_record(name, level));
        } else if (seen.insert(resolved->id).second) {
          out.push_back(type_record(*resolved, level));
          next.push_back(std::move(*resolved));
        }
      }
    frontier = std::move(next);
  }
  return out;
}

// Breadth first down from `first`, the children of the type asked for, to `depth` levels; each
// type once, at its shallowest depth. `seen` holds the type asked for when it is indexed.
Value descendants(const hierarchy::Types& types, std::vector<Type> first,
                  std::set<std::int64_t> seen, long long depth) {
  Value out = Value::array();
  std::vector<Type> frontier = std::move(first);
  for (long long level = 1; level <= depth && !frontier.empty(); ++level) {
    std::vector<Type> next;
    for (const auto& t : frontier) {
      if (!seen.insert(t.id).second) continue;
      out.push_back(type_record(t, level));
      if (level < depth)
        for (auto& child : types.children(t)) next.push_back(std::move(child));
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

// The answer for `fqn`, which names no indexed type: a parent outside the index that types of
// the index name (a framework's base class) is found, with no ancestors known and its
// descendants; any other name is not found.
Value outside_type(const hierarchy::Types& types, const std::string& fqn,
                   const std::string& direction, long long depth) {
  std::string known_as;
  auto children = types.outside_children(fqn, &known_as);
  Value answer = Value::object();
  answer["target"] = fqn;
  answer["found"] = !children.empty();
  answer["ambiguous"] = false;
  answer["type"] = children.empty() ? Value(nullptr) : external_record(known_as, 0);
  answer["ancestors"] = Value::array();
  answer["descendants"] = Value::array();
  if (direction != "ancestors") answer["descendants"] = descendants(types, children, {}, depth);
  return answer;
}

}  // namespace

Value get_type_hierarchy(const Context& ctx, const Value& args) {
  std::string fqn = args.at("fqn").get<std::string>();
  std::string direction = args.value("direction", "both");
  long long depth = args.value("depth", 5LL);
  hierarchy::Types types(ctx.db, ctx.root);
  auto found = one_per_name(types.find(fqn));
  if (found.empty()) {
    Value outside = outside_type(types, fqn, direction, depth);
    if (outside["found"] == false) coverage::note_undefined(ctx, outside, fqn);
    return outside;
  }
  bool ambiguous = found.size() > 1;
  Value answer = Value::object();
  answer["target"] = fqn;
  answer["found"] = true;
  answer["ambiguous"] = ambiguous;
  answer["type"] = ambiguous ? Value(nullptr) : type_record(found.front(), 0);
  if (ambiguous) {  // the caller picks one of them by its qualified name
    answer["candidates"] = Value::array();
    for (const auto& t : found) answer["candidates"].push_back(type_record(t, 0));
  }
  answer["ancestors"] = Value::array();
  answer["descendants"] = Value::array();
  if (ambiguous) return answer;
  const Type& type = found.front();
  if (direction != "descendants") answer["ancestors"] = ancestors(types, type, depth);
  if (direction != "ancestors")
    answer["descendants"] = descendants(types, types.children(type), {type.id}, depth);
  return answer;
}

}  // namespace talmeq_ostrel::tools
