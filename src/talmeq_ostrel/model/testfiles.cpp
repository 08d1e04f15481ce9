// Test files by name and folder, with the name conventions of the language table (testfiles.hpp).

#include "talmeq_ostrel/model/testfiles.hpp"

#include <algorithm>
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

constexpr std::string_view kTestFolders[] = {"tests", "test", "__tests__", "spec"};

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
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) return false;
    std::string_view folder = path.substr(start, slash - start);
    for (auto test_folder : kTestFolders)
      if (folder == test_folder) return true;
    start = slash + 1;
  }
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

}  // namespace talmeq_ostrel::testfiles
