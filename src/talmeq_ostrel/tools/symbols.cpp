// search-symbols, get-file-symbols and get-file-imports.

#include <algorithm>

#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/model/imports.hpp"
#include "talmeq_ostrel/tools/coverage.hpp"
#include "talmeq_ostrel/tools/table.hpp"
#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::tools {

namespace {

// The name pattern as an SQLite GLOB: "%" any run, everything else literal ("_", common in names,
// is itself; GLOB's own "*", "?" and "[" are escaped as one-character sets).
std::string glob_of_query(const std::string& query) {
  std::string out;
  for (char c : query) {
    switch (c) {
      case '%': out += '*'; break;
      case '*': out += "[*]"; break;
      case '?': out += "[?]"; break;
      case '[': out += "[[]"; break;
      default: out += c;
    }
  }
  return out;
}

Value end_line(const store::Stmt& q, int column) {
  return q.is_null(column) ? Value(nullptr) : Value(q.int_at(column));
}

// A private symbol: private or protected access, or a name with a leading underscore that is
// not a dunder name (__init__ is public protocol).
bool is_private(const std::string& name, const std::string& access) {
  if (access == "private" || access == "protected" || access == "fileprivate") return true;
  bool dunder = name.size() > 4 && name.starts_with("__") && name.ends_with("__");
  return name.starts_with("_") && !dunder;
}

}  // namespace

Value search_symbols(const Context& ctx, const Value& args) {
  std::string query = args.at("query").get<std::string>();
  auto kind = toolkit::text_arg(args, "kind");
  bool any_name = query.find_first_not_of('%') == std::string::npos && !query.empty();
  std::string where = " WHERE 1";
  if (!any_name) where += " AND s.name GLOB ?1";
  if (kind && !kind->empty()) where += " AND s.kind = ?2";
  auto bind = [&](store::Stmt& q) {
    if (!any_name) q.bind(1, glob_of_query(query));
    if (kind && !kind->empty()) q.bind(2, *kind);
  };

  // 1. The matches, counted in the (kind, name) or name index alone.
  store::Stmt count = ctx.db.prepare("SELECT COUNT(*) FROM symbols s" + where);
  bind(count);
  count.step();
  long long total = count.int_at(0);
  toolkit::Range range = toolkit::page_range(total, args);
  // What no answer of this tool can hold: the symbols of files no reader reads.
  Value unread = Value::object();
  coverage::note_unread(unread, coverage::unread_languages(ctx),
                        "what they define is not in this answer");
  if (range.first == range.end)
    return toolkit::page_answer("symbols", Value::array(), total, args, unread);

  // 2. The page. Many matches (a twentieth of all symbols or more) are read in path order (files
  // by path, each file's symbols by line), which stops at the end of the page and sorts nothing;
  // a few are fetched through the index and sorted.
  bool in_path_order = total * 20 >= toolkit::meta_count(ctx, indexer::META_SYMBOLS);
  store::Stmt q = ctx.db.prepare(
      "SELECT s.name, s.fqn, s.kind, f.path, s.line, s.end_line, s.language, s.scope, s.signature, "
      "s.access FROM " +
      std::string(in_path_order ? "files f CROSS JOIN symbols s" : "symbols s JOIN files f") +
      " ON f.id = s.file_id" + where + " ORDER BY f.path, s.line, s.id LIMIT ?3 OFFSET ?4");
  bind(q);
  q.bind(3, static_cast<std::int64_t>(range.end - range.first));
  q.bind(4, static_cast<std::int64_t>(range.first));
  Value items = Value::array();
  while (q.step()) {
    Value s = toolkit::record(10);
    s["name"] = q.text_at(0);
    s["fqn"] = q.text_at(1);
    s["kind"] = q.text_at(2);
    s["file"] = q.text_at(3);
    s["line"] = q.int_at(4);
    s["end_line"] = end_line(q, 5);
    s["language"] = q.text_at(6);
    s["scope"] = q.text_at(7);
    s["signature"] = q.text_at(8);
    s["visibility"] = q.text_at(9);
    items.push_back(std::move(s));
  }
  return toolkit::page_answer("symbols", std::move(items), total, args, unread);
}

Value get_file_symbols(const Context& ctx, const Value& args) {
  auto file = toolkit::indexed_file(ctx, args.at("path").get<std::string>());
  bool include_private = args.value("include_private", true);
  std::vector<std::string> kinds;
  if (args.contains("kinds")) kinds = args.at("kinds").get<std::vector<std::string>>();
  std::erase(kinds, "");

  store::Stmt q = ctx.db.prepare(
      "SELECT id, name, fqn, kind, line, end_line, scope, signature, access FROM symbols "
      "WHERE file_id = ?1 ORDER BY line, id");
  q.bind(1, file.id);
  store::Stmt parents =
      ctx.db.prepare("SELECT parent FROM inherits WHERE symbol_id = ?1 ORDER BY position");
  Value symbols = Value::array();
  while (q.step()) {
    std::string name = q.text_at(1), kind = q.text_at(3), access = q.text_at(8);
    if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
    if (!include_private && is_private(name, access)) continue;
    Value s = Value::object();
    s["name"] = name;
    s["fqn"] = q.text_at(2);
    s["kind"] = kind;
    s["line"] = q.int_at(4);
    s["end_line"] = end_line(q, 5);
    s["scope"] = q.text_at(6);
    s["signature"] = q.text_at(7);
    s["visibility"] = access;
    Value inherits = Value::array();
    parents.bind(1, q.int_at(0));
    while (parents.step()) inherits.push_back(parents.text_at(0));
    parents.reset();
    s["inherits"] = std::move(inherits);
    symbols.push_back(std::move(s));
  }
  Value answer = Value::object();
  answer["path"] = file.path;
  answer["language"] = file.language;
  answer["symbols"] = std::move(symbols);
  coverage::note_unread_file(answer, file.path);
  return answer;
}

Value get_file_imports(const Context& ctx, const Value& args) {
  auto file = toolkit::indexed_file(ctx, args.at("path").get<std::string>());
  store::Stmt q = ctx.db.prepare(
      "SELECT i.module, i.line, r.path, i.external FROM imports i LEFT JOIN files r ON r.id = "
      "i.resolved_file_id "
      "WHERE i.file_id = ?1 ORDER BY i.line, i.id");
  q.bind(1, file.id);
  Value imports = Value::array();
  while (q.step()) {
    if (q.is_null(2) && imports::is_use(file.language, q.text_at(0))) continue;
    Value i = Value::object();
    i["module"] = q.text_at(0);
    i["line"] = q.int_at(1);
    i["resolved"] = q.is_null(2) ? Value(nullptr) : Value(q.text_at(2));
    i["external"] = q.int_at(3) != 0;
    imports.push_back(std::move(i));
  }
  store::Stmt by = ctx.db.prepare(
      "SELECT f.path, i.line, i.module FROM imports i JOIN files f ON f.id = i.file_id "
      "WHERE i.resolved_file_id = ?1 ORDER BY f.path, i.line");
  by.bind(1, file.id);
  Value imported_by = Value::array();
  while (by.step()) {
    Value i = Value::object();
    i["path"] = by.text_at(0);
    i["line"] = by.int_at(1);
    i["module"] = by.text_at(2);
    imported_by.push_back(std::move(i));
  }
  Value answer = Value::object();
  answer["path"] = file.path;
  answer["language"] = file.language;
  answer["imports"] = std::move(imports);
  answer["imported_by"] = std::move(imported_by);
  return answer;
}

}  // namespace talmeq_ostrel::tools
