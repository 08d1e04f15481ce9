// The English inflector of Rails and Laravel: irregular words, words without a plural, and
// suffix rules tried in order, the first that fits deciding.

#include "talmeq_ostrel/lang/common/inflection.hpp"

#include <utility>

namespace talmeq_ostrel::lang::inflection {

namespace {

// One suffix rule: a word ending in `ending` loses its last `cut` characters and gains `add`.
struct Rule {
  std::string_view ending;
  size_t cut = 0;
  std::string_view add;
  // The ending must be the whole last part of the word (after any "_" or "-").
  bool whole = false;
  // A character the ending must not follow; a word that is only the ending does not fit either.
  std::string_view not_after;
};

constexpr std::string_view kUncountable[] = {"equipment", "information", "rice", "money",
                                             "species",   "series",      "fish", "sheep",
                                             "jeans",     "police",      "news"};

// singular, plural
constexpr std::pair<std::string_view, std::string_view> kIrregular[] = {
    {"person", "people"}, {"man", "men"},    {"woman", "women"},    {"child", "children"},
    {"sex", "sexes"},     {"move", "moves"}, {"zombie", "zombies"}, {"cookie", "cookies"}};

constexpr Rule kSingular[] = {
    {"databases", 1, ""},
    {"quizzes", 3, ""},
    {"matrices", 4, "ix"},
    {"vertices", 4, "ex"},
    {"indices", 4, "ex"},
    {"oxen", 2, "", true},
    {"aliases", 2, ""},
    {"statuses", 2, ""},
    {"buses", 2, ""},
    {"campuses", 2, ""},
    {"viruses", 2, ""},
    {"octopuses", 2, ""},
    {"octopi", 1, "us"},
    {"viri", 1, "us"},
    {"axes", 2, "is", true},
    {"crises", 2, "is"},
    {"testes", 2, "is"},
    {"shoes", 1, ""},
    {"oes", 2, ""},
    {"mice", 3, "ouse", true},
    {"lice", 3, "ouse", true},
    {"xes", 2, ""},
    {"ches", 2, ""},
    {"sses", 2, ""},
    {"shes", 2, ""},
    {"movies", 1, ""},
    {"quies", 3, "y"},
    {"ies", 3, "y", false, "aeiouy"},
    {"lves", 3, "f"},
    {"rves", 3, "f"},
    {"tives", 1, ""},
    {"hives", 1, ""},
    {"drives", 1, ""},
    {"dives", 1, ""},
    {"olives", 1, ""},
    {"ves", 3, "fe", false, "fo"},
    {"analyses", 2, "is"},
    {"diagnoses", 2, "is"},
    {"parentheses", 2, "is"},
    {"prognoses", 2, "is"},
    {"synopses", 2, "is"},
    {"theses", 2, "is"},
    {"bases", 2, "is", true},
    {"sis", 0, ""},
    {"axis", 0, "", true},
    {"criteria", 1, "on"},
    {"ta", 1, "um"},
    {"ia", 1, "um"},
    {"ss", 0, ""},
    {"us", 0, ""},
    {"alias", 0, ""},
    {"s", 1, ""},
};

constexpr Rule kPlural[] = {
    {"quiz", 0, "zes"},
    {"ox", 0, "en", true},
    {"mouse", 4, "ice", true},
    {"louse", 4, "ice", true},
    {"matrix", 2, "ices"},
    {"vertex", 2, "ices"},
    {"index", 2, "ices"},
    {"x", 0, "es"},
    {"ch", 0, "es"},
    {"ss", 0, "es"},
    {"sh", 0, "es"},
    {"quy", 1, "ies"},
    {"y", 1, "ies", false, "aeiouy"},
    {"hive", 0, "s"},
    {"fe", 2, "ves", false, "f"},
    {"lf", 1, "ves"},
    {"rf", 1, "ves"},
    {"sis", 2, "es"},
    {"ta", 0, ""},
    {"ia", 0, ""},
    {"tum", 2, "a"},
    {"ium", 2, "a"},
    {"buffalo", 0, "es"},
    {"tomato", 0, "es"},
    {"potato", 0, "es"},
    {"hero", 0, "es"},
    {"volcano", 0, "es"},
    {"bus", 0, "es"},
    {"alias", 0, "es"},
    {"status", 0, "es"},
    {"campus", 0, "es"},
    {"octopus", 2, "i"},
    {"virus", 2, "i"},
    {"axis", 2, "es", true},
    {"testis", 2, "es", true},
    {"s", 0, ""},
    {"", 0, "s"},
};

// The last part of `word`: after its last "_" or "-".
std::string_view last_part(std::string_view word) {
  size_t cut = word.find_last_of("_-");
  return cut == std::string_view::npos ? word : word.substr(cut + 1);
}

bool fits(const Rule& rule, std::string_view word) {
  if (!word.ends_with(rule.ending)) return false;
  if (rule.whole) return last_part(word) == rule.ending;
  if (rule.not_after.empty()) return true;
  size_t before = word.size() - rule.ending.size();
  return before > 0 && rule.not_after.find(word[before - 1]) == std::string_view::npos;
}

// `word` with its last part `from` replaced by `to`.
std::string with_last_part(std::string_view word, std::string_view from, std::string_view to) {
  return std::string(word.substr(0, word.size() - from.size())) + std::string(to);
}

// `word` inflected: unchanged when its last part has no plural, the other form of an irregular
// word (`from` of a pair to `to`), else by the first of `rules` that fits.
template <size_t N>
std::string inflect(std::string_view word, bool to_singular, const Rule (&rules)[N]) {
  std::string_view last = last_part(word);
  for (std::string_view uncountable : kUncountable)
    if (last == uncountable) return std::string(word);
  for (const auto& [one, many] : kIrregular) {
    auto [from, to] = to_singular ? std::pair{many, one} : std::pair{one, many};
    if (last == from) return with_last_part(word, from, to);
    if (last == to) return std::string(word);
  }
  for (const Rule& rule : rules)
    if (fits(rule, word))
      return std::string(word.substr(0, word.size() - rule.cut)) + std::string(rule.add);
  return std::string(word);
}

}  // namespace

std::string singular(std::string_view word) { return inflect(word, true, kSingular); }

std::string plural(std::string_view word) { return inflect(word, false, kPlural); }

}  // namespace talmeq_ostrel::lang::inflection
