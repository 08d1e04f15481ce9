// File, language, test-file and naming patterns of the index enumeration.
#include "plovet/core/census.hpp"

#include <algorithm>
#include <set>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/naming.hpp"

namespace plovet::core::census {

namespace {

namespace fsx = plovet::base::fsx;

// A short table entry would silently be an empty one.
constexpr bool all_filled() {
  for (const auto& [ext, lang] : EXT_TO_LANG)
    if (ext.empty() || lang.empty()) return false;
  for (auto ext : NON_SOURCE_EXTS)
    if (ext.empty()) return false;
  for (auto pattern : TEST_PATTERNS)
    if (pattern.empty()) return false;
  return true;
}
// Evaluated at compile time, so a table whose declared size is larger than the number of entries
// written out fails the build instead of quietly holding empty entries that would match or map
// nothing.
static_assert(all_filled());

// Index language names that are not programming languages, lower case.
constexpr std::array<std::string_view, 13> kNonProgrammingLanguages{
    "css",      "dockerfile", "gitattributes", "gitignore", "html", "ini", "json",
    "makefile", "markdown",   "properties",    "toml",      "xml",  "yaml"};

// Added to TEST_PATTERNS.begin() without a bound check, so it must stay no larger than that
// table's 20 entries.
constexpr std::size_t kFallbackTestPatterns = 5;

// One limit set is shared by the suffix, prefix and component-pattern calls, so the single-name
// extractors and the aggregate apply the same length bounds; the two size fields cap the lengths
// of the "suffix_counts" and "prefix_counts" lists.
constexpr naming::NamingLimits kLimits{
    .min_occurrences = MIN_PATTERN_OCCURRENCES,
    .min_length = MIN_PATTERN_LENGTH,
    .max_length = MAX_PATTERN_LENGTH,
    .max_prefix_length = MAX_PATTERN_LENGTH,
    .suffix_counts_size = 20,
    .prefix_counts_size = 10,
};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view item) {
  return std::find(table.begin(), table.end(), item) != table.end();
}

// Linear scan where the first equal entry wins; the key must already be lower-cased and include
// its dot, so ".tsx" gives "typescript" but "TSX" gives nothing.
std::optional<std::string_view> language_of_extension(std::string_view lower_ext) {
  for (const auto& [ext, lang] : EXT_TO_LANG)
    if (ext == lower_ext) return lang;
  return std::nullopt;
}

Value language_record(const base::Tally& counts) {
  Value record = Value::object();
  // The early return keeps front() below from running on an empty vector.
  if (counts.empty()) {
    record["primary"] = "unknown";
    record["detected"] = Value::array();
    record["distribution"] = Value::object();
    return record;
  }
  // Entries come highest count first, so the head is the primary language: {python: 3, go: 5}
  // gives primary "go" and detected ["go", "python"].
  const std::vector<base::Tally::Entry> sorted = counts.most_common();
  Value detected = Value::array();
  Value distribution = Value::object();
  for (const auto& [lang, count] : sorted) {
    detected.push_back(lang);
    distribution[lang] = count;
  }
  record["primary"] = sorted.front().first;
  record["detected"] = std::move(detected);
  record["distribution"] = std::move(distribution);
  return record;
}

// A member that must be text when it counts as set: nullptr when it is missing or counts as
// false (null, "", 0, ...), the text otherwise.
const std::string* optional_text(const Value& record, std::string_view key) {
  const Value* member = base::lookup(record, key);
  // Falsy members such as "" or null are treated like a missing key; a truthy non-text value such
  // as 5 reaches the throw below. The returned pointer points into `record` and lives only as long
  // as it does.
  if (member == nullptr || !base::truthy(*member)) return nullptr;
  if (!member->is_string())
    throw base::TypeError("file record member \"" + std::string(key) + "\" is not text");
  return &member->get_ref<const std::string&>();
}

bool ends_with(std::string_view text, std::string_view tail) {
  // Comparing the sizes first keeps substr from being called with a start beyond the text.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Whole-text wildcard match over code points: "*" any run, "?" one character, anything else
// itself. A mismatch goes back to the last star and lets it take one more character.
bool wildcard_match(std::u32string_view pattern, std::u32string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::u32string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      // Remembers the star and the text position where its run begins, matching nothing at first.
      star = p++;
      star_text = t;
    } else if (star != std::u32string_view::npos) {
      // Example: "*Test.java" against "MyTest.java" fails on 'M' and then on 'y', so the star
      // grows to "My" before 'T' lines up and the rest matches.
      p = star + 1;
      t = ++star_text;
    } else {
      // This is a mismatch with no earlier star to widen, so no alignment can succeed.
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

// Adds the patterns of the seven rule groups that `filename` satisfies.
void add_test_patterns(const std::string& filename, std::set<std::string>& patterns) {
  const std::string_view name = filename;
  const std::size_t dot = name.rfind('.');
  // With no dot, the whole name stands in as the extension; "app.test.tsx" gives "tsx" and so
  // "*.test.tsx".
  const std::string ext(dot == std::string_view::npos ? name : name.substr(dot + 1));
  // A name like "tests.py" passes _is_test_file but satisfies no rule here, so it adds no pattern.
  if (name.starts_with("test_") && ends_with(name, ".py"))
    patterns.insert("test_*.py");
  else if (ends_with(name, "_test.py"))
    patterns.insert("*_test.py");
  // ".test." is checked before ".spec.", so "a.test.spec.js" yields only "*.test.js".
  if (name.find(".test.") != std::string_view::npos)
    patterns.insert("*.test." + ext);
  else if (name.find(".spec.") != std::string_view::npos)
    patterns.insert("*.spec." + ext);
  if (ends_with(name, "_test.go")) patterns.insert("*_test.go");
  if (ends_with(name, "_test.rs")) patterns.insert("*_test.rs");
  if (ends_with(name, "Test.java"))
    patterns.insert("*Test.java");
  else if (ends_with(name, "Tests.java"))
    patterns.insert("*Tests.java");
  else if (ends_with(name, "Spec.java"))
    patterns.insert("*Spec.java");
  if (ends_with(name, "Test.cs"))
    patterns.insert("*Test.cs");
  else if (ends_with(name, "Tests.cs"))
    patterns.insert("*Tests.cs");
  if (ends_with(name, "_spec.rb"))
    patterns.insert("*_spec.rb");
  else if (ends_with(name, "_test.rb"))
    patterns.insert("*_test.rb");
}

// Takes both sets and vectors; the std::string conversion also accepts string_view elements.
Value text_list(const auto& texts) {
  Value list = Value::array();
  for (const auto& text : texts) list.push_back(std::string(text));
  return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// File patterns and language detection
// ---------------------------------------------------------------------------------------------

Value _extract_file_patterns(const Value& files) {
  if (!files.is_array()) throw base::TypeError("files must be a list of file records");
  // 1. The tallies; std::set keeps the extensions in code-point order (UTF-8 byte order).
  std::set<std::string> extensions;
  base::Tally ext_counts;
  base::Tally language_from_index;
  std::vector<std::string> test_files;
  // 2. One pass over the records.
  for (const Value& record : files) {
    if (!record.is_object()) throw base::TypeError("file record is not an object");
    const std::string* path = optional_text(record, "path");
    // Records without a usable path are skipped before their language is read, so their language
    // is never counted.
    if (path == nullptr) continue;
    const std::string ext = base::to_lower(fsx::suffix(*path));
    if (!ext.empty()) {
      extensions.insert(ext);
      ext_counts.add(ext);
    }
    if (const std::string* language = optional_text(record, "language"))
      language_from_index.add(*language);
    // Only the last component is matched, but the full path is kept for _detect_test_patterns.
    if (_is_test_file(fsx::name(*path))) test_files.push_back(*path);
  }
  // 3. Source extensions.
  std::vector<std::string> source_only;
  // The set iterates in sorted order, so "source_only" stays sorted as well.
  for (const auto& ext : extensions)
    if (!contains(NON_SOURCE_EXTS, ext)) source_only.push_back(ext);
  // 4. Languages: the index's as soon as one record has one.
  Value languages = language_from_index.empty() ? _detect_all_languages(ext_counts)
                                                : _detect_languages_from_index(language_from_index);
  // 5. Test-name patterns, with the fallback.
  std::vector<std::string> test_patterns = _detect_test_patterns(test_files);
  // "test_file_count" still reports the test files actually found, so it stays 0 when this
  // fallback applies.
  if (test_patterns.empty())
    test_patterns.assign(TEST_PATTERNS.begin(), TEST_PATTERNS.begin() + kFallbackTestPatterns);
  // 6. The record.
  Value record = Value::object();
  record["extensions"] = text_list(extensions);
  record["source_only"] = text_list(source_only);
  record["languages"] = std::move(languages);
  record["test_patterns"] = text_list(test_patterns);
  record["test_file_count"] = test_files.size();
  return record;
}

Value _detect_languages_from_index(const base::Tally& lang_counts) {
  base::Tally prog_langs;
  // Entries come in first-appearance order and keep their original case; only the comparison is
  // lower-cased, so {"Markdown": 4, "Python": 2} keeps just Python.
  for (const auto& [lang, count] : lang_counts.entries())
    if (!contains(kNonProgrammingLanguages, base::to_lower(lang))) prog_langs.add(lang, count);
  // When every language is a non-programming one, the full tally is used so the record does not
  // come out empty.
  return language_record(prog_langs.empty() ? lang_counts : prog_langs);
}

Value _detect_all_languages(const base::Tally& ext_counts) {
  base::Tally lang_count;
  for (const auto& [ext, count] : ext_counts.entries()) {
    if (contains(NON_SOURCE_EXTS, ext)) continue;
    // Counts of extensions with the same language merge: ".ts": 2 and ".tsx": 3 give typescript 5,
    // placed where ".ts" first appeared.
    if (auto lang = language_of_extension(base::to_lower(ext))) lang_count.add(*lang, count);
  }
  return language_record(lang_count);
}

// ---------------------------------------------------------------------------------------------
// Test-file patterns
// ---------------------------------------------------------------------------------------------

bool _is_test_file(std::string_view filename) {
  // Decoded once, on the first call, then reused by every later call.
  static const std::vector<std::u32string> patterns = [] {
    std::vector<std::u32string> decoded;
    for (auto pattern : TEST_PATTERNS) decoded.push_back(base::decode_utf8(pattern));
    return decoded;
  }();
  // Matching runs on code points, so "?" takes one whole multi-byte character.
  const std::u32string name = base::decode_utf8_lossy(filename);
  for (const auto& pattern : patterns)
    if (wildcard_match(pattern, name)) return true;
  return false;
}

std::vector<std::string> _detect_test_patterns(const std::vector<std::string>& test_files) {
  // The set drops duplicates across files and sorts the result by byte order.
  std::set<std::string> patterns;
  for (const auto& path : test_files) add_test_patterns(fsx::name(path), patterns);
  return {patterns.begin(), patterns.end()};
}

// ---------------------------------------------------------------------------------------------
// Naming patterns
// ---------------------------------------------------------------------------------------------

std::vector<std::string> _split_pascal_case(std::string_view name) {
  return naming::split_words(name);
}

std::optional<std::string> _extract_suffix(std::string_view name) {
  return naming::suffix_word(name, kLimits);
}

std::optional<std::string> _extract_prefix(std::string_view name) {
  return naming::prefix_word(name, kLimits);
}

// Like the three wrappers above, this passes the shared kLimits to the naming functions.
ComponentPatterns _extract_component_patterns(const Value& symbols) {
  return naming::component_patterns(symbols, kLimits);
}

}  // namespace plovet::core::census
