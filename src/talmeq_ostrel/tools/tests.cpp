// get-tests-for, get-code-for-test and get-related-files.

#include <algorithm>
#include <set>

#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/model/graph.hpp"
#include "talmeq_ostrel/model/imports.hpp"
#include "talmeq_ostrel/model/testlinks.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/tools/table.hpp"
#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::tools {

namespace {

// Turns each link into a {path, relationship} record, keeping the order of `links`. An empty list
// gives an empty array.
Value link_records(const std::vector<testlinks::Link>& links) {
  Value out = Value::array();
  for (const auto& l : links) out.push_back({{"path", l.path}, {"relationship", l.relationship}});
  return out;
}

// The tests of a file, each marked `direct` (named after it or importing it) or not (indirect).
Value test_records(const std::vector<testlinks::Link>& links) {
  Value out = link_records(links);
  // `direct` is true for every relationship except the literal "indirect", so a "naming" link
  // counts as direct.
  for (auto& record : out) record["direct"] = record["relationship"] != "indirect";
  return out;
}

// A file counts as configuration when its language is one of these data formats, or when its file
// name starts with ".env" (such as ".env.local") or languages::is_manifest accepts that name.
bool is_config(const std::string& path, const std::string& language) {
  for (const char* config : {"json", "yaml", "toml", "ini", "xml", "properties"})
    if (language == config) return true;
  std::string_view name = paths::file_name(path);
  return name.starts_with(".env") || languages::is_manifest(name);
}

// One row of the files table as files_in reads it: the path, the language and whether the index
// marks the file as a test.
struct Indexed {
  std::string path, language;
  bool is_test = false;
};

// The indexed files directly in one of `folders` ("" for the root), by path.
std::vector<Indexed> files_in(const Context& ctx, const std::set<std::string>& folders) {
  std::vector<Indexed> out;
  // Reads every indexed file and filters in C++, keeping the path order from ORDER BY.
  store::Stmt q = ctx.db.prepare("SELECT path, language, is_test FROM files ORDER BY path");
  while (q.step()) {
    std::string path = q.text_at(0);
    // The folder must equal dir_of exactly, so a file in src/shop/sub is not in folder src/shop.
    if (folders.count(paths::dir_of(path))) out.push_back({path, q.text_at(1), q.int_at(2) != 0});
  }
  return out;
}

// The files at the other end of the resolved imports of `file_id` (`outgoing`) or into it.
std::vector<std::string> import_neighbours(const Context& ctx, std::int64_t file_id,
                                           bool outgoing) {
  // Both queries use ?1 twice: once to pick the side of the import and once to drop a file's
  // imports of itself. DISTINCT collapses several imports of the same file into one path. An
  // import with no resolved file never joins a row.
  store::Stmt q = ctx.db.prepare(
      outgoing ? "SELECT DISTINCT f.path FROM imports i JOIN files f ON f.id = i.resolved_file_id "
                 "WHERE i.file_id = ?1 AND f.id <> ?1 ORDER BY f.path"
               : "SELECT DISTINCT f.path FROM imports i JOIN files f ON f.id = i.file_id "
                 "WHERE i.resolved_file_id = ?1 AND f.id <> ?1 ORDER BY f.path");
  q.bind(1, file_id);
  std::vector<std::string> out;
  while (q.step()) out.push_back(q.text_at(0));
  return out;
}

}  // namespace

// Resolves `path` through indexed_file, which throws for paths outside the index. Indirect tests
// are listed only when include_indirect is true, which is the default.
Value get_tests_for(const Context& ctx, const Value& args) {
  auto file = toolkit::indexed_file(ctx, args.at("path").get<std::string>());
  Value answer = Value::object();
  answer["path"] = file.path;
  bool indirect = args.value("include_indirect", true);
  // tests_for fills this count through the pointer, and it is reported only when indirect tests
  // were asked for.
  size_t apart = 0;
  answer["tests"] = test_records(testlinks::tests_for(ctx.db, file.path, indirect, &apart));
  // The tests that reach the file only through a package file and name none of its symbols.
  if (indirect) answer["indirect_through_packages"] = apart;
  return answer;
}

// The reverse of get_tests_for: for a test file, lists the files it covers and the symbols of
// those files that covered_symbols finds. For tests/test_cart.py this gives the four
// shop.cart.Cart symbols.
Value get_code_for_test(const Context& ctx, const Value& args) {
  auto file = toolkit::indexed_file(ctx, args.at("path").get<std::string>());
  auto covers = testlinks::code_for_test(ctx.db, file.path);
  std::vector<std::string> paths;
  // `paths` keeps the order of `covers`, so covered_symbols works over the same files that the
  // "covers" list shows.
  for (const auto& l : covers) paths.push_back(l.path);
  Value answer = Value::object();
  answer["test_file"] = file.path;
  answer["covers"] = link_records(covers);
  answer["symbols"] = testlinks::covered_symbols(ctx.db, file.id, paths);
  return answer;
}

// Gathers files related to `path` under six kinds and answers them grouped in a fixed order:
// imports, imported_by, test, covers, config, sibling.
Value get_related_files(const Context& ctx, const Value& args) {
  auto file = toolkit::indexed_file(ctx, args.at("path").get<std::string>());
  std::vector<std::string> wanted;
  if (args.contains("relationship_types"))
    wanted = args.at("relationship_types").get<std::vector<std::string>>();
  // An absent or empty relationship_types keeps every kind. A name that matches no kind matches
  // nothing here.
  auto want = [&](const char* kind) {
    return wanted.empty() || std::find(wanted.begin(), wanted.end(), kind) != wanted.end();
  };
  // Reads the component and the test flag, which IndexedFile does not carry.
  store::Stmt q = ctx.db.prepare("SELECT component, is_test FROM files WHERE id = ?1");
  q.bind(1, file.id);
  q.step();
  std::string component = q.text_at(0);
  bool is_test = q.int_at(1) != 0;
  std::string folder = paths::dir_of(file.path);

  std::vector<std::string> tests, covered, configs, siblings;
  // A non-test file gets only its direct tests. A test file gets the files it covers instead, so
  // only one of `tests` and `covered` is filled.
  if (!is_test)
    for (const auto& l : testlinks::tests_for(ctx.db, file.path, false)) tests.push_back(l.path);
  else
    for (const auto& l : testlinks::code_for_test(ctx.db, file.path)) covered.push_back(l.path);
  // Scans the file's own folder and its component's folder, with component "." mapped to the root
  // "". Config files may come from either folder. Siblings must be in the file's own folder, must
  // not be tests and must share the file's language. For example, src/api/app.py gets
  // src/api/settings.yaml as config.
  for (const auto& f : files_in(ctx, {folder, component == "." ? "" : component})) {
    // The file is never listed as its own config or sibling.
    if (f.path == file.path) continue;
    if (is_config(f.path, f.language))
      configs.push_back(f.path);
    else if (!f.is_test && f.language == file.language && paths::dir_of(f.path) == folder)
      siblings.push_back(f.path);
  }

  Value related = Value::array();
  // `add` appends in call order, so the order of the calls below fixes the order of kinds in the
  // answer.
  auto add = [&](const std::vector<std::string>& paths, const char* kind) {
    if (want(kind))
      for (const auto& p : paths) related.push_back({{"path", p}, {"relationship", kind}});
  };
  add(import_neighbours(ctx, file.id, true), "imports");
  // Importers, and the files of its package that use it without an import.
  std::set<std::string> importers;
  // A std::set merges importers found through resolved imports with users from the use graph,
  // sorted by path, and lists a file found both ways once. For cart.py this gives app.py,
  // pricing.py and test_cart.py.
  for (auto& p : import_neighbours(ctx, file.id, false)) importers.insert(std::move(p));
  // Reversing the use graph maps each file to the files that use it. The file itself is skipped
  // among its own users.
  auto users = graph::use_graph(ctx.db).reversed();
  for (const auto& p : users[file.path])
    if (p != file.path) importers.insert(p);
  add(std::vector<std::string>(importers.begin(), importers.end()), "imported_by");
  // One file can appear under several kinds; tests/test_cart.py is both imported_by and test for
  // cart.py.
  add(tests, "test");
  add(covered, "covers");
  add(configs, "config");
  add(siblings, "sibling");
  Value answer = Value::object();
  answer["path"] = file.path;
  answer["related"] = std::move(related);
  return answer;
}

}  // namespace talmeq_ostrel::tools
