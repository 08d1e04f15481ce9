#pragma once
// Which tests cover which code, from test-file names (testfiles.hpp) and resolved imports.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::testlinks {

struct Link {
  std::string path;
  std::string relationship;
};

// The tests of the indexed file `path`, each once under the first relationship that finds it:
// test files named after it ("naming": by its language's test-file conventions, or a test of a
// test folder in another language by the same name but for the extension; only tests of its own
// subtree, and of those the nearest, testfiles::naming_distance), test files importing it or the
// header beside it that declares what it defines (languages::header_paths) ("imports"; in a
// language whose files use their package without imports also a test file of its package that
// names its types, graph::use_graph), and with `indirect` test files importing,
// at any distance, a file that imports it ("indirect"). In that order, each group by path. A test
// that reaches the file only through a package file (Python's `__init__.py`, which every test of
// a library may import) is an indirect test only when it names one of the file's top-level
// classes, interfaces, types, functions or constants; `apart`, when given, receives the number
// of the others. Throws store::StoreError.
std::vector<Link> tests_for(const store::Db& db, const std::string& path, bool indirect,
                            size_t* apart = nullptr);

// The paths of the tests of every file of `paths` (tests_for without `indirect`), the uses of the
// index read once for them all. Throws store::StoreError.
std::set<std::string> tests_of_files(const store::Db& db, const std::set<std::string>& paths);

// The code the test file `path` covers, each file once: the non-test files it is named after
// and among whose nearest tests by name it is ("naming", the links of tests_for from the test's
// side), then the non-test files it imports ("imports"), each group by path.
std::vector<Link> code_for_test(const store::Db& db, const std::string& path);

// The qualified names of the classes, interfaces, types, functions and methods of the files
// `covered` whose names occur in the file `test_file_id`, by file and line, each once.
std::vector<std::string> covered_symbols(const store::Db& db, std::int64_t test_file_id,
                                         const std::vector<std::string>& covered);

}  // namespace talmeq_ostrel::testlinks
