// Which tests cover which code: links by test-file names and by resolved imports.

#include "talmeq_ostrel/model/testlinks.hpp"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/model/graph.hpp"
#include "talmeq_ostrel/model/testfiles.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::testlinks {

namespace {

// The indexed paths (tests or not) whose file name is one of `names`, sorted.
std::vector<std::string> named(const store::Db& db, const std::vector<std::string>& names,
                               bool tests) {
  std::vector<std::string> out;
  if (names.empty()) return out;
  store::Stmt q = db.prepare("SELECT path FROM files WHERE is_test = ?1 ORDER BY path");
  q.bind(1, std::int64_t{tests});
  while (q.step()) {
    std::string path = q.text_at(0);
    if (std::find(names.begin(), names.end(), paths::file_name(path)) != names.end())
      out.push_back(path);
  }
  return out;
}

// Adds each path not yet listed, under `relationship`.
void add(std::vector<Link>& links, std::set<std::string>& seen,
         const std::vector<std::string>& paths, const char* relationship) {
  for (const auto& p : paths)
    if (seen.insert(p).second) links.push_back({p, relationship});
}

std::set<std::string> test_paths(const store::Db& db) {
  std::set<std::string> tests;
  store::Stmt q = db.prepare("SELECT path FROM files WHERE is_test = 1");
  while (q.step()) tests.insert(q.text_at(0));
  return tests;
}

// What finding the tests of a file needs of the whole index: who uses each file, and the tests.
struct Users {
  std::map<std::string, std::set<std::string>> reversed;  // file -> the files that use it
  std::set<std::string> tests;
};

Users users_of(const store::Db& db) { return {graph::use_graph(db).reversed(), test_paths(db)}; }

std::vector<Link> tests_with(const store::Db& db, Users& users, const std::string& path,
                             bool indirect) {
  std::vector<Link> links;
  std::set<std::string> seen{path};
  add(links, seen, named(db, testfiles::test_names_for(paths::file_name(path)), true), "naming");

  auto& reversed = users.reversed;
  const std::set<std::string>& tests = users.tests;
  std::vector<std::string> direct;
  for (const auto& importer : reversed[path])
    if (tests.count(importer)) direct.push_back(importer);
  add(links, seen, direct, "imports");
  if (indirect) {
    std::vector<std::string> further;
    for (const auto& importer : graph::reachers(reversed, {path}, INT_MAX))
      if (tests.count(importer)) further.push_back(importer);
    add(links, seen, further, "indirect");
  }
  return links;
}

}  // namespace

std::vector<Link> tests_for(const store::Db& db, const std::string& path, bool indirect) {
  Users users = users_of(db);
  return tests_with(db, users, path, indirect);
}

std::set<std::string> tests_of_files(const store::Db& db, const std::set<std::string>& paths) {
  Users users = users_of(db);
  std::set<std::string> out;
  for (const auto& path : paths)
    for (auto& link : tests_with(db, users, path, false)) out.insert(std::move(link.path));
  return out;
}

std::vector<Link> code_for_test(const store::Db& db, const std::string& path) {
  std::vector<Link> links;
  std::set<std::string> seen{path};
  add(links, seen, named(db, testfiles::source_names_for(paths::file_name(path)), false), "naming");
  store::Stmt q = db.prepare(
      "SELECT DISTINCT t.path FROM imports i JOIN files s ON s.id = i.file_id JOIN files t ON t.id "
      "= i.resolved_file_id "
      "WHERE s.path = ?1 AND t.is_test = 0 ORDER BY t.path");
  q.bind(1, path);
  std::vector<std::string> imported;
  while (q.step()) imported.push_back(q.text_at(0));
  add(links, seen, imported, "imports");
  return links;
}

std::vector<std::string> covered_symbols(const store::Db& db, std::int64_t test_file_id,
                                         const std::vector<std::string>& covered) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  store::Stmt q = db.prepare(
      "SELECT s.fqn FROM symbols s JOIN files f ON f.id = s.file_id "
      "WHERE f.path = ?1 AND s.kind IN ('class', 'interface', 'type', 'function', 'method') "
      "AND EXISTS (SELECT 1 FROM occurrences o WHERE o.file_id = ?2 AND o.name = s.name) ORDER BY "
      "s.line, s.id");
  std::vector<std::string> files = covered;
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    q.bind(1, path).bind(2, test_file_id);
    while (q.step())
      if (seen.insert(q.text_at(0)).second) out.push_back(q.text_at(0));
    q.reset();
  }
  return out;
}

}  // namespace talmeq_ostrel::testlinks
