/*
 * Decides from a path alone whether it names a test file: either its file name fits one of the
 * fixed naming conventions, or one of its folders has one of the fixed test-folder names. Either
 * check is enough on its own.
 */
#include "talmeq_ostrel/testfiles.hpp"

#include <utility>

#include "talmeq_ostrel/languages.hpp"

namespace talmeq_ostrel::testfiles {

namespace {

// Each convention as "prefix*suffix"; an empty prefix is a pattern "*suffix".
constexpr std::pair<std::string_view, std::string_view> kNamePatterns[] = {
    {"test_", ".py"}, {"", "_test.py"},   {"", ".test.ts"},   {"", ".spec.ts"},  {"", ".test.tsx"},
    {"", ".spec.tsx"}, {"", ".test.js"},  {"", ".spec.js"},   {"", ".test.jsx"}, {"", ".spec.jsx"},
    {"", "_test.go"}, {"", "_test.rs"},   {"", "Test.java"},  {"", "Tests.java"}, {"", "Spec.java"},
    {"", "Test.cs"},  {"", "Tests.cs"},   {"", "_spec.rb"},   {"", "_test.rb"},  {"", "Test.kt"},
    {"", "_test.cpp"}, {"", "_test.cc"},  {"", "_test.c"},
};

constexpr std::string_view kTestFolders[] = {"tests", "test", "__tests__", "spec"};

}  // namespace

bool is_test_name(std::string_view name) {
  // No entry of kNamePatterns covers this exact name.
  if (name == "tests.py") return true;
  for (const auto& [prefix, suffix] : kNamePatterns)
    if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix))
      return true;
  return false;
}

bool is_test_path(std::string_view path) {
  if (is_test_name(languages::file_name(path))) return true;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    // What follows the last slash is the file name, so it is never taken as a folder: "tests"
    // alone is not a test path, while "src/tests/x.py" is.
    if (slash == std::string_view::npos) return false;
    std::string_view folder = path.substr(start, slash - start);
    // Folder names must match exactly, case included.
    for (auto test_folder : kTestFolders)
      if (folder == test_folder) return true;
    start = slash + 1;
  }
}

}  // namespace talmeq_ostrel::testfiles
