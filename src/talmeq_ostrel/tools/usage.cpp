// get-callers, get-references and analyze-impact: name-based uses of a symbol (usage.hpp).

#include <set>

#include "talmeq_ostrel/model/hierarchy.hpp"
#include "talmeq_ostrel/model/imports.hpp"
#include "talmeq_ostrel/model/usage.hpp"
#include "talmeq_ostrel/tools/coverage.hpp"
#include "talmeq_ostrel/tools/table.hpp"
#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::tools {

namespace {

// The function, method or class a site lies in; the file itself at its top level.
Value caller_record(const usage::Site& site) {
  if (!site.enclosing)
    return {{"name", "<module>"},
            {"fqn", site.file},
            {"kind", "module"},
            {"file", site.file},
            {"line", nullptr}};
  const auto& s = *site.enclosing;
  return {{"name", s.name}, {"fqn", s.fqn}, {"kind", s.kind}, {"file", s.file}, {"line", s.line}};
}

// The whole answer of a name-based tool: every item under `key`, the precision, whether the
// search's steps ran out before it had found every item, and a note when the target has no
// definition the index knows while files of languages without a reader may hold one.
Value name_based(const Context& ctx, const char* key, Value items, const usage::Search& search,
                 const usage::Target& target, const Value& args) {
  Value answer = toolkit::record(6);  // room for all: a growing record copies its members
  answer[key] = std::move(items);
  answer["precision"] = usage::PRECISION;
  answer["truncated"] = search.truncated();
  if (target.definitions.empty())
    coverage::note_undefined(ctx, answer, args.at("fqn").get<std::string>());
  coverage::note_too_large(answer, search.unread());
  return answer;
}

// Lines of a file that import something, and lines that declare a type with `name` as parent.
struct LineKinds {
  std::set<std::pair<std::int64_t, std::int64_t>> imports, inherits;
};

LineKinds line_kinds(const Context& ctx, const std::string& name) {
  LineKinds kinds;
  store::Stmt imports = ctx.db.prepare(
      "SELECT i.file_id, i.line, i.module, f.language FROM imports i JOIN files f ON f.id = "
      "i.file_id WHERE i.file_id IN (SELECT file_id FROM occurrences WHERE name = ?1)");
  imports.bind(1, name);
  while (imports.step())  // a name a file uses is no import line
    if (!imports::is_use(imports.text_at(3), imports.text_at(2)))
      kinds.imports.emplace(imports.int_at(0), imports.int_at(1));
  store::Stmt parents = ctx.db.prepare(
      "SELECT s.file_id, s.line, i.parent FROM inherits i JOIN symbols s ON s.id = i.symbol_id "
      "WHERE instr(i.parent, ?1) > 0");
  parents.bind(1, name);
  while (parents.step())
    if (hierarchy::short_name(parents.text_at(2)) == name)
      kinds.inherits.emplace(parents.int_at(0), parents.int_at(1));
  return kinds;
}

}  // namespace

Value get_callers(const Context& ctx, const Value& args) {
  usage::Search search(ctx.db, ctx.root, {.stop = ctx.abandoned});
  auto target = search.target(args.at("fqn").get<std::string>());
  Value items = Value::array();
  bool in_unread_file = false;
  for (const auto& c : search.callers(target, static_cast<int>(args.value("depth", 2LL)))) {
    in_unread_file = in_unread_file || coverage::unread_file(c.site.file);
    Value record = caller_record(c.site);
    record["file"] = c.site.file;
    record["call_line"] = c.site.unread ? Value(nullptr) : Value(c.site.line);
    record["depth"] = c.depth;
    items.push_back(std::move(record));
  }
  Value answer = name_based(ctx, "callers", std::move(items), search, target, args);
  if (in_unread_file)
    coverage::add_note(answer,
                       "a call in a file of a language without a reader of symbols is named by "
                       "its file (<module>), and its own callers are not followed");
  return answer;
}

Value get_references(const Context& ctx, const Value& args) {
  usage::Search search(ctx.db, ctx.root, {.stop = ctx.abandoned});
  auto target = search.target(args.at("fqn").get<std::string>());
  LineKinds kinds = line_kinds(ctx, target.name);
  Value items = Value::array();
  for (auto& site : search.sites(target.name)) {
    if (site.unread) {  // where it occurs in the file, and how, is not known
      items.push_back({{"file", site.file},
                       {"line", nullptr},
                       {"column", nullptr},
                       {"text", nullptr},
                       {"kind", "unknown"}});
      continue;
    }
    std::pair<std::int64_t, std::int64_t> at{site.file_id, site.line};
    const char* kind = kinds.imports.count(at)    ? "import"
                       : kinds.inherits.count(at) ? "inherit"
                       : site.call                ? "call"
                                                  : "reference";
    items.push_back({{"file", site.file},
                     {"line", site.line},
                     {"column", site.column},
                     {"text", std::move(site.text)},
                     {"kind", kind}});
  }
  return name_based(ctx, "references", std::move(items), search, target, args);
}

}  // namespace talmeq_ostrel::tools
