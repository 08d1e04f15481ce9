// Test files by name and folder, with the name conventions of the language table, and the home
// and distance that decide which tests a link by name may reach (testfiles.hpp).

#include "talmeq_ostrel/model/testfiles.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::testfiles {

namespace {

// Calls `visit(prefix, suffix)` for each test-file convention of the language table, row by row
// in the table's order.
template <typename Visit>
void each_pattern(Visit visit) {
  for (const auto& row : languages::LANGUAGES())
    for (const auto& pattern : row.test_names) visit(pattern.prefix, pattern.suffix);
}

// A convention's suffix in two parts: the test marker and the source file's extension
// ("_test.py" -> "_test", ".py"; ".spec.ts" -> ".spec", ".ts").
std::pair<std::string_view, std::string_view> marker_and_extension(std::string_view suffix) {
  size_t dot = suffix.rfind('.');
  return {suffix.substr(0, dot), suffix.substr(dot)};
}

// Android's instrumented tests sit in src/androidTest/ beside src/test/ and src/main/.
constexpr std::string_view kTestFolders[] = {"tests", "test", "__tests__", "spec", "androidTest"};
// Folders of a test tree that hold what the tests use (helpers, data) rather than tests.
constexpr std::string_view kHelperFolders[] = {"support", "helpers",   "fixtures", "assets",
                                               "data",    "resources", "includes"};

template <size_t N>
bool is_one_of(std::string_view folder, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), folder) != std::end(names);
}

// The position of the first test folder among `folders`; their count when none is one. The
// folders below a main source set (src/main/) are packages of the code, not test folders: a
// test-support module's package `com.x.data.test` holds no tests.
size_t first_test_folder(const std::vector<std::string_view>& folders) {
  size_t i = 0;
  while (i < folders.size() && !is_one_of(folders[i], kTestFolders)) {
    if (i > 0 && folders[i - 1] == "src" && folders[i] == "main") return folders.size();
    ++i;
  }
  return i;
}

// How many folders `inner` lies below the folder `outer` ("a", "a/b/c" -> 2; "", "a" -> 1;
// "a", "a" -> 0); nullopt when `inner` is neither `outer` nor below it ("a", "ab").
std::optional<int> depth_below(std::string_view outer, std::string_view inner) {
  if (outer.empty())
    return inner.empty() ? 0 : static_cast<int>(paths::folders_of(inner).size()) + 1;
  if (!inner.starts_with(outer)) return std::nullopt;
  std::string_view rest = inner.substr(outer.size());
  if (rest.empty()) return 0;
  if (rest.front() != '/') return std::nullopt;
  return static_cast<int>(paths::folders_of(rest.substr(1)).size()) + 1;
}

}  // namespace

bool is_test_name(std::string_view name) {
  bool found = false;
  for (const auto& row : languages::LANGUAGES())
    for (auto whole : row.test_file_names) found = found || name == whole;
  each_pattern([&](std::string_view prefix, std::string_view suffix) {
    found = found || (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
                      name.ends_with(suffix));
  });
  return found;
}

bool is_test_path(std::string_view path) {
  if (is_test_name(paths::file_name(path))) return true;
  std::vector<std::string_view> folders = paths::folders_of(path);
  return first_test_folder(folders) < folders.size();
}

std::vector<std::string> test_names_for(std::string_view name) {
  std::vector<std::string> names;
  each_pattern([&](std::string_view prefix, std::string_view suffix) {
    auto [marker, ext] = marker_and_extension(suffix);
    if (name.size() <= ext.size() || !name.ends_with(ext)) return;
    std::string_view stem = name.substr(0, name.size() - ext.size());
    names.push_back(std::string(prefix) + std::string(stem) + std::string(marker) +
                    std::string(ext));
  });
  return names;
}

std::vector<std::string> source_names_for(std::string_view name) {
  std::vector<std::string> names;
  each_pattern([&](std::string_view prefix, std::string_view suffix) {
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
      return;
    std::string_view stem = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::string source = std::string(stem) + std::string(marker_and_extension(suffix).second);
    if (std::find(names.begin(), names.end(), source) == names.end()) names.push_back(source);
  });
  return names;
}

std::string test_home(std::string_view test_path) {
  std::vector<std::string_view> folders = paths::folders_of(test_path);
  std::string home;
  for (size_t i = 0; i < first_test_folder(folders); ++i) home = paths::join(home, folders[i]);
  return home;
}

bool is_test_helper(std::string_view test_path) {
  std::vector<std::string_view> folders = paths::folders_of(test_path);
  for (size_t i = first_test_folder(folders) + 1; i < folders.size(); ++i)
    if (is_one_of(folders[i], kHelperFolders)) return true;
  return false;
}

int mirror_depth(std::string_view code_path, std::string_view test_path) {
  std::vector<std::string_view> code = paths::folders_of(code_path);
  std::vector<std::string_view> test = paths::folders_of(test_path);
  size_t below = first_test_folder(test) + 1;
  size_t depth = 0;
  while (below + depth < test.size() && depth < code.size() &&
         test[test.size() - 1 - depth] == code[code.size() - 1 - depth])
    ++depth;
  return static_cast<int>(depth);
}

std::optional<int> naming_distance(std::string_view code_path, std::string_view test_path) {
  std::string code_folder = paths::dir_of(code_path);
  std::string home = test_home(test_path);
  if (auto down = depth_below(code_folder, home)) return down;
  return depth_below(home, code_folder);
}

}  // namespace talmeq_ostrel::testfiles
