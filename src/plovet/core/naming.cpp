#include "plovet/core/naming.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>

#include "plovet/base/errors.hpp"
#include "plovet/base/tally.hpp"
#include "plovet/base/unicode.hpp"

namespace plovet::core::naming {

namespace {

// The word pattern with its classes written out, so that their meaning does not depend on how a
// PCRE2 version widens \d and \w under UCP: a decimal digit is \p{Nd}; a non-word character is
// neither a letter, nor a number, nor "_".
constexpr std::string_view kWordPattern =
    R"([A-Z]?[a-z]+|[A-Z]+(?=[A-Z][a-z]|\p{Nd}|[^\p{L}\p{N}_]|$)|\p{Nd}+)";

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// Compiled on first use and kept for the life of the program; matching only reads it.
const pcre2_code* word_regex() {
  static const std::unique_ptr<pcre2_code, CodeDeleter> code = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kWordPattern.data()), kWordPattern.size(),
                      PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (compiled == nullptr) throw std::logic_error("word pattern does not compile");
    return std::unique_ptr<pcre2_code, CodeDeleter>(compiled);
  }();
  return code.get();
}

bool is_single_upper_letter(const std::string& word) {
  return word.size() == 1 && word[0] >= 'A' && word[0] <= 'Z';
}

Value first_words(const base::Tally& tally, std::size_t n) {
  Value counts = Value::object();
  for (const auto& [word, count] : tally.most_common(n)) counts[word] = count;
  return counts;
}

Value recurring_words(const base::Tally& tally, std::int64_t min_occurrences) {
  Value words = Value::array();
  for (const auto& [word, count] : tally.most_common())
    if (count >= min_occurrences) words.push_back(word);
  return words;
}

}  // namespace

std::vector<std::string> split_words(std::string_view name) {
  const pcre2_code* code = word_regex();
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(code, nullptr));
  if (!data) throw std::bad_alloc();
  const auto subject = reinterpret_cast<PCRE2_SPTR>(name.data());
  std::vector<std::string> words;
  PCRE2_SIZE start = 0;
  while (start < name.size()) {
    int rc = pcre2_match(code, subject, name.size(), start, 0, data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0)
      throw std::runtime_error("word split failed with PCRE2 error " + std::to_string(rc));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    // Every alternative needs at least one character, so a match always moves forward.
    words.emplace_back(name.substr(ovector[0], ovector[1] - ovector[0]));
    start = ovector[1];
  }
  return words;
}

std::optional<std::string> suffix_word(std::string_view name, const NamingLimits& limits) {
  std::vector<std::string> words = split_words(name);
  if (words.size() < 2) return std::nullopt;
  const std::size_t length = base::cp_length(words.back());
  if (length < limits.min_length || length > limits.max_length) return std::nullopt;
  return std::move(words.back());
}

std::optional<std::string> prefix_word(std::string_view name, const NamingLimits& limits) {
  std::vector<std::string> words = split_words(name);
  if (words.size() < 2) return std::nullopt;
  const std::size_t length = base::cp_length(words.front());
  if (limits.max_prefix_length && length > *limits.max_prefix_length) return std::nullopt;
  if (length == 1) {
    if (is_single_upper_letter(words.front())) return std::move(words.front());
    return std::nullopt;
  }
  if (length < limits.min_length) return std::nullopt;
  return std::move(words.front());
}

Value component_patterns(const Value& symbols, const NamingLimits& limits) {
  if (!symbols.is_array()) throw base::TypeError("symbols must be a list of symbol records");
  base::Tally suffix_count;
  base::Tally prefix_count;
  std::int64_t analyzed = 0;
  for (const Value& record : symbols) {
    if (!record.is_object()) throw base::TypeError("symbol record is not an object");
    const Value* name = base::lookup(record, "name");
    // Names from the index are text; anything else names nothing to analyse.
    if (name == nullptr || !name->is_string()) continue;
    const std::string& text = name->get_ref<const std::string&>();
    // A fixed 3, not the module's least word length.
    if (text.empty() || base::cp_length(text) < 3) continue;
    ++analyzed;
    if (auto suffix = suffix_word(text, limits)) suffix_count.add(*suffix);
    if (auto prefix = prefix_word(text, limits)) prefix_count.add(*prefix);
  }
  Value patterns = Value::object();
  patterns["suffixes"] = recurring_words(suffix_count, limits.min_occurrences);
  patterns["prefixes"] = recurring_words(prefix_count, limits.min_occurrences);
  patterns["suffix_counts"] = first_words(suffix_count, limits.suffix_counts_size);
  patterns["prefix_counts"] = first_words(prefix_count, limits.prefix_counts_size);
  patterns["total_analyzed"] = analyzed;
  return patterns;
}

}  // namespace plovet::core::naming
