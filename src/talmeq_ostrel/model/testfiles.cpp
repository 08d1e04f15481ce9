// Test files by name and folder, with the name conventions of the language table, and the home
// and distance that decide which tests a link by name may reach (testfiles.hpp).

#include "talmeq_ostrel/model/testfiles.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::testfiles {

namespace {

// Calls `visit(pattern)` for each test-file convention of the language table, row by row in
// the table's order.
template <typename Visit>
void each_pattern(Visit visit) {
  for (const auto& row : languages::LANGUAGES())
    for (const auto& pattern : row.test_names) visit(pattern);
}

// A convention's suffix in parts: the test marker, the test file's extension and the source
// file's ("_test.py" -> "_test", ".py", ".py"; "_test.exs" of Elixir -> "_test", ".exs", ".ex").
struct SuffixParts {
  std::string_view marker, extension, source_extension;
};
SuffixParts parts_of(const languages::TestName& pattern) {
  std::string_view suffix = pattern.suffix;
  size_t dot = suffix.rfind('.');
  std::string_view extension = suffix.substr(dot);
  return {suffix.substr(0, dot), extension,
          pattern.source_extension.empty() ? extension : pattern.source_extension};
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

// A test folder in any case: Swift packages keep their tests in `Tests/`.
bool is_test_folder(std::string_view folder) {
  auto same = [](std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) ==
             std::tolower(static_cast<unsigned char>(y));
    });
  };
  return std::any_of(std::begin(kTestFolders), std::end(kTestFolders),
                     [&](std::string_view name) { return same(folder, name); });
}

// The position of the first test folder among `folders`; their count when none is one. The
// folders below a main source set (src/main/) are packages of the code, not test folders: a
// test-support module's package `com.x.data.test` holds no tests.
size_t first_test_folder(const std::vector<std::string_view>& folders) {
  size_t i = 0;
  while (i < folders.size() && !is_test_folder(folders[i])) {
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
  each_pattern([&](const languages::TestName& p) {
    found = found || (name.size() >= p.prefix.size() + p.suffix.size() &&
                      name.starts_with(p.prefix) && name.ends_with(p.suffix));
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
  each_pattern([&](const languages::TestName& p) {
    SuffixParts parts = parts_of(p);
    std::string_view source = parts.source_extension;
    if (name.size() <= source.size() || !name.ends_with(source)) return;
    std::string_view stem = name.substr(0, name.size() - source.size());
    names.push_back(std::string(p.prefix) + std::string(stem) + std::string(parts.marker) +
                    std::string(parts.extension));
  });
  return names;
}

std::vector<std::string> source_names_for(std::string_view name) {
  std::vector<std::string> names;
  each_pattern([&](const languages::TestName& p) {
    if (name.size() <= p.prefix.size() + p.suffix.size() || !name.starts_with(p.prefix) ||
        !name.ends_with(p.suffix))
      return;
    std::string_view stem =
        name.substr(p.prefix.size(), name.size() - p.prefix.size() - p.suffix.size());
    std::string source = std::string(stem) + std::string(parts_of(p).source_extension);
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
