// Which tests cover which code: links by test-file names and by resolved imports.

#include "talmeq_ostrel/model/testlinks.hpp"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <set>

#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/model/graph.hpp"
#include "talmeq_ostrel/model/testfiles.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::testlinks {

namespace {

// An indexed file as the links by name read it.
struct File {
  std::string path, language;
  bool is_test = false;
  bool is_binary = false;
};

// Every indexed file, by path.
std::vector<File> indexed_files(const store::Db& db) {
  std::vector<File> files;
  store::Stmt q = db.prepare("SELECT path, language, is_test, is_binary FROM files ORDER BY path");
  while (q.step())
    files.push_back({q.text_at(0), q.text_at(1), q.int_at(2) != 0, q.int_at(3) != 0});
  return files;
}

// The file of `files` (by path) at `path`; nullptr when none is.
const File* find_file(const std::vector<File>& files, const std::string& path) {
  auto it = std::lower_bound(files.begin(), files.end(), path,
                             [](const File& f, const std::string& p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

// The file name of `path` without its extension ("src/acl.c" -> "acl").
std::string_view stem_of(std::string_view path) {
  std::string_view name = paths::file_name(path);
  return name.substr(0, name.size() - paths::extension_of(name).size());
}

// Whether `file` may hold code in a language the table does not read (a Tcl test): not binary,
// not documentation, and of a programming language or of none the table knows.
bool may_hold_code(const File& file) {
  if (file.is_binary || languages::is_documentation(file.path)) return false;
  return file.language.empty() || languages::is_programming(file.language);
}

// Whether the test file `test` is named after the code file `code`: by one of the test-file
// conventions of its language ("test_cart.py" for "cart.py"), or, for a test by its folder alone
// that may hold code in another language and is no helper of the tests (testfiles::
// is_test_helper), by the same name but for the extension ("tests/unit/acl.tcl" for "src/acl.c").
bool named_after(const File& code, const File& test) {
  std::string_view name = paths::file_name(test.path);
  if (testfiles::is_test_name(name)) {
    auto names = testfiles::test_names_for(paths::file_name(code.path));
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  return test.language != code.language && languages::is_programming(code.language) &&
         may_hold_code(test) && !testfiles::is_test_helper(test.path) &&
         stem_of(test.path) == stem_of(code.path);
}

// Whether the test `test`, named after `code`, is the test of another code file of the same
// name whose folders it mirrors more (testfiles::mirror_depth): a test of another namespace.
bool tests_a_namesake(const std::vector<File>& files, const File& code, const File& test) {
  int own = testfiles::mirror_depth(code.path, test.path);
  for (const auto& other : files)
    if (!other.is_test && other.path != code.path &&
        paths::file_name(other.path) == paths::file_name(code.path) &&
        testfiles::mirror_depth(other.path, test.path) > own && named_after(other, test))
      return true;
  return false;
}

// The tests of `files` named after `code` whose link holds (testfiles::naming_distance) and that
// are no test of a namesake, only the nearest of them: the one mirroring its folders first, then
// by path.
std::vector<std::string> nearest_named_tests(const std::vector<File>& files, const File& code) {
  std::vector<std::pair<int, std::string>> nearest;  // (-mirror depth, path)
  int best = INT_MAX;
  for (const auto& test : files) {
    if (!test.is_test || test.path == code.path || !named_after(code, test)) continue;
    std::optional<int> distance = testfiles::naming_distance(code.path, test.path);
    if (!distance || *distance > best || tests_a_namesake(files, code, test)) continue;
    if (*distance < best) nearest.clear();
    best = *distance;
    nearest.emplace_back(-testfiles::mirror_depth(code.path, test.path), test.path);
  }
  std::sort(nearest.begin(), nearest.end());
  std::vector<std::string> out;
  for (auto& [mirror, path] : nearest) out.push_back(std::move(path));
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

// What finding the tests of a file needs of the whole index: who uses each file, the tests, and
// every file for the links by name.
struct Users {
  std::map<std::string, std::set<std::string>> reversed;  // file -> the files that use it
  std::set<std::string> tests;
  std::vector<File> files;
};

Users users_of(const store::Db& db) {
  return {graph::use_graph(db).reversed(), test_paths(db), indexed_files(db)};
}

// The test files that name one of the top-level types, functions or constants of `path`.
std::set<std::string> tests_naming(const store::Db& db, const std::string& path) {
  store::Stmt q = db.prepare(
      "SELECT DISTINCT t.path FROM occurrences o JOIN files t ON t.id = o.file_id "
      "WHERE t.is_test = 1 AND o.name IN (SELECT s.name FROM symbols s JOIN files f ON f.id = "
      "s.file_id WHERE f.path = ?1 AND s.scope = '' AND s.kind IN ('class', 'interface', "
      "'type', 'function', 'constant'))");
  q.bind(1, path);
  std::set<std::string> out;
  while (q.step()) out.insert(q.text_at(0));
  return out;
}

// The indirect tests of a file, `used` holding it and the headers declaring what it defines: the
// tests that use a file using one of them, at any distance; one that reaches them only through a
// package file only when it is among `naming` (it names one of the file's own symbols). `apart`
// receives the number of the others.
std::vector<std::string> indirect_tests(const Users& users, const std::set<std::string>& used,
                                        const std::set<std::string>& naming, size_t* apart) {
  // Those reached through files that are no package files: the walk never goes on from one.
  std::set<std::string> near =
      graph::reachers(users.reversed, used, INT_MAX, languages::is_package_file);
  std::vector<std::string> out;
  size_t left = 0;
  for (const auto& user : graph::reachers(users.reversed, used, INT_MAX)) {
    if (!users.tests.count(user)) continue;
    if (near.count(user) || naming.count(user))
      out.push_back(user);
    else
      ++left;
  }
  if (apart) *apart = left;
  return out;
}

std::vector<Link> tests_with(Users& users, const std::string& path, bool indirect,
                             const std::set<std::string>& naming = {}, size_t* apart = nullptr) {
  std::vector<Link> links;
  std::set<std::string> seen{path};
  if (const File* code = find_file(users.files, path))
    add(links, seen, nearest_named_tests(users.files, *code), "naming");

  // A test that includes the header declaring what the file defines tests the file too.
  std::set<std::string> used{path};
  for (const auto& header : languages::header_paths(path))
    if (find_file(users.files, header)) used.insert(header);
  auto& reversed = users.reversed;
  const std::set<std::string>& tests = users.tests;
  std::set<std::string> direct;
  for (const auto& file : used)
    for (const auto& importer : reversed[file])
      if (tests.count(importer)) direct.insert(importer);
  add(links, seen, {direct.begin(), direct.end()}, "imports");
  if (indirect) add(links, seen, indirect_tests(users, used, naming, apart), "indirect");
  return links;
}

// The code files of `files` the test `test` is named after and among whose nearest tests it is,
// by path: the same links by name as tests_with, from the test's side.
std::vector<std::string> code_named_by(const std::vector<File>& files, const File& test) {
  std::vector<std::string> out;
  auto sources = testfiles::source_names_for(paths::file_name(test.path));
  for (const auto& code : files) {
    bool by_convention =
        std::find(sources.begin(), sources.end(), paths::file_name(code.path)) != sources.end();
    if (code.is_test || (!by_convention && stem_of(code.path) != stem_of(test.path))) continue;
    if (!named_after(code, test)) continue;
    auto nearest = nearest_named_tests(files, code);
    if (std::find(nearest.begin(), nearest.end(), test.path) != nearest.end())
      out.push_back(code.path);
  }
  return out;
}

}  // namespace

std::vector<Link> tests_for(const store::Db& db, const std::string& path, bool indirect,
                            size_t* apart) {
  Users users = users_of(db);
  if (apart) *apart = 0;
  if (!indirect) return tests_with(users, path, false);
  return tests_with(users, path, true, tests_naming(db, path), apart);
}

std::set<std::string> tests_of_files(const store::Db& db, const std::set<std::string>& paths) {
  Users users = users_of(db);
  std::set<std::string> out;
  for (const auto& path : paths)
    for (auto& link : tests_with(users, path, false)) out.insert(std::move(link.path));
  return out;
}

std::vector<Link> code_for_test(const store::Db& db, const std::string& path) {
  std::vector<Link> links;
  std::set<std::string> seen{path};
  std::vector<File> files = indexed_files(db);
  if (const File* test = find_file(files, path); test && test->is_test)
    add(links, seen, code_named_by(files, *test), "naming");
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
