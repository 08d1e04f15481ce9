// Identifiers in source text: found, counted and looked for as whole words.

#include "talmeq_ostrel/text/tokens.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace talmeq_ostrel::tokens {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

bool blank(char c) { return c == ' ' || c == '\t'; }

char at_or_nul(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }

// Whether the identifier at `start` of `text` is where a setter is named: after ".", after ":"
// (a symbol, not "::") or as the name of a "def".
bool setter_place(std::string_view text, size_t start) {
  if (start == 0) return false;
  char before = text[start - 1];
  if (before == '.') return true;
  // A lone ":" marks a symbol such as ":name="; after "::", a scope operator, no setter is named.
  if (before == ':') return start < 2 || text[start - 2] != ':';
  // Steps back over blanks, at least one of which is needed, and wants "def" as a whole word
  // before them: "def n=(v)" gives start 4 and word 3, but "undef n=" fails.
  size_t word = start;
  while (word > 0 && blank(text[word - 1])) --word;
  return word < start && word >= 3 && text.substr(word - 3, 3) == "def" &&
         (word == 3 || !identifier_byte(text[word - 4]));
}

// The suffix of `dialect` that ends the identifier running from `start` to `end` in `text`, and
// the byte after it; {0, end} when it has none.
std::pair<char, size_t> suffix_of(std::string_view text, size_t start, size_t end,
                                  const Dialect& dialect) {
  char c = at_or_nul(text, end);
  // A suffix other than "=" belongs to the name where it follows directly and begins no operator:
  // "b!=c" leaves b bare, while "save!" gives {'!', end + 1}.
  if (c != '\0' && c != '=' && dialect.suffixes.find(c) != std::string_view::npos) {
    char next = at_or_nul(text, end + 1);
    return next == '=' || next == '~' ? std::pair<char, size_t>{0, end}
                                      : std::pair<char, size_t>{c, end + 1};
  }
  if (dialect.suffixes.find('=') == std::string_view::npos || !setter_place(text, start))
    return {0, end};
  size_t eq = end;
  // Only after "." may blanks stand before "=" ("x.label = 1"); start is at least 1 here because
  // setter_place returned true.
  if (text[start - 1] == '.')
    while (blank(at_or_nul(text, eq))) ++eq;
  char next = at_or_nul(text, eq + 1);
  // Rejects "==", "=~" and "=>", so "x.y == 2" leaves y bare; the byte returned lies past the "=",
  // so the caller resumes scanning after it.
  if (at_or_nul(text, eq) != '=' || next == '=' || next == '~' || next == '>') return {0, end};
  return {'=', eq + 1};
}

}  // namespace

bool is_identifier(std::string_view text) {
  if (text.empty() || digit(text.front())) return false;
  return std::all_of(text.begin(), text.end(), identifier_byte);
}

bool is_name(std::string_view text, const Dialect& dialect) {
  if (!text.empty() && dialect.suffixes.find(text.back()) != std::string_view::npos)
    text.remove_suffix(1);
  return is_identifier(text);
}

std::string_view leading_identifier(std::string_view s) {
  size_t end = 0;
  while (end < s.size() && identifier_byte(s[end])) ++end;
  return end > 0 && !digit(s.front()) ? s.substr(0, end) : std::string_view();
}

std::string_view trailing_identifier(std::string_view s) {
  // Takes the last run of identifier bytes and drops its leading digits, since no identifier
  // starts with one: in "x = 12" nothing is left.
  size_t start = s.size();
  while (start > 0 && identifier_byte(s[start - 1])) --start;
  while (start < s.size() && digit(s[start])) ++start;
  return s.substr(start);
}

std::vector<std::pair<std::string, int>> count_identifiers(std::string_view text,
                                                           const Dialect& dialect) {
  std::unordered_map<std::string_view, int> counts;
  std::unordered_map<std::string, int> suffixed;  // names with a suffix, not one run of the text
  bool suffixes = !dialect.suffixes.empty();
  size_t i = 0;
  while (i < text.size()) {
    if (!identifier_byte(text[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && identifier_byte(text[i])) ++i;
    // A run starting with a digit, such as "0x1F" or "3y", is a number and is skipped whole,
    // letters included.
    if (digit(text[start])) continue;
    auto [suffix, end] = suffixes ? suffix_of(text, start, i, dialect) : std::pair<char, size_t>{};
    if (suffix == 0)
      ++counts[text.substr(start, i - start)];
    else
      ++suffixed[std::string(text.substr(start, i - start)) + suffix];
    // Skips a suffix or a setter's "=" so it is not read again; with no dialect suffixes, end is 0
    // and i stays put.
    i = std::max(i, end);
  }
  std::vector<std::pair<std::string, int>> out;
  out.reserve(counts.size() + suffixed.size());
  for (const auto& [name, count] : counts) out.emplace_back(std::string(name), count);
  for (auto& [name, count] : suffixed) out.emplace_back(name, count);
  std::sort(out.begin(), out.end());
  return out;
}

void PieceCounter::add(std::string_view piece) {
  // cut is where the piece's trailing identifier run begins; that run may go on in the next piece,
  // so a piece with no other bytes, or an empty one, just lengthens it.
  size_t cut = piece.size();
  while (cut > 0 && identifier_byte(piece[cut - 1])) --cut;
  if (cut == 0) {  // the piece continues the held identifier
    held_.append(piece);
    return;
  }
  // The held run joins this piece's head, which ends at a non-identifier byte, so every identifier
  // in text is whole; "3" then "y" is rejoined and skipped as "3y".
  std::string text = std::move(held_);
  text.append(piece.substr(0, cut));
  held_.assign(piece.substr(cut));
  count(text);
}

void PieceCounter::count(std::string_view text) {
  // Counts with the plain dialect; counts_ is ordered by name, so finish lists the names as
  // count_identifiers does.
  for (auto& [name, n] : count_identifiers(text)) {
    auto it = counts_.find(name);
    if (it == counts_.end())
      counts_.emplace(std::move(name), n);
    else
      it->second += n;
  }
}

std::vector<std::pair<std::string, int>> PieceCounter::finish() {
  // The last held run has no piece after it, so it is counted now; clearing both members readies
  // the counter for another text.
  count(held_);
  held_.clear();
  std::vector<std::pair<std::string, int>> out(std::make_move_iterator(counts_.begin()),
                                               std::make_move_iterator(counts_.end()));
  counts_.clear();
  return out;
}

std::vector<size_t> word_positions(std::string_view line, std::string_view name,
                                   const Dialect& dialect) {
  std::vector<size_t> out;
  if (name.empty()) return out;
  std::string_view base = name;
  char wanted = 0;  // the suffix `name` ends with
  // A name ending in a suffix is looked for as its base and then checked for that suffix; a bare
  // suffix has no base and matches nothing.
  if (dialect.suffixes.find(name.back()) != std::string_view::npos) {
    wanted = name.back();
    base.remove_suffix(1);
    if (base.empty()) return out;
  }
  for (size_t at = line.find(base); at != std::string_view::npos; at = line.find(base, at + 1)) {
    size_t end = at + base.size();
    bool starts = at == 0 || !identifier_byte(line[at - 1]);
    bool ends = end == line.size() || !identifier_byte(line[end]);
    if (!starts || !ends) continue;
    // The occurrence must carry exactly the wanted suffix: "linked" is refused at "linked?", and
    // "label=" is found in "a.label = linked!" because suffix_of reports "=" there.
    if (dialect.suffixes.empty() || suffix_of(line, at, end, dialect).first == wanted)
      out.push_back(at);
  }
  return out;
}

bool called_at(std::string_view line, size_t end) {
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  return end < line.size() && line[end] == '(';
}

namespace {

// Whether type arguments in brackets follow byte `end` of `line`, then "(" or "{" right after
// their "]".
bool called_with_type_arguments(std::string_view line, size_t end) {
  if (end >= line.size() || line[end] != '[') return false;
  // Depth counting lets nested brackets through ("Pair[K, map[K]V](a)"); only the outer "]" must
  // be followed at once by "(" or "{", so "if m[k] {" fails, as does an unclosed "[".
  int depth = 0;
  for (size_t i = end; i < line.size(); ++i) {
    if (line[i] == '[') ++depth;
    if (line[i] == ']' && --depth == 0)
      return i + 1 < line.size() && (line[i + 1] == '(' || line[i + 1] == '{');
  }
  return false;
}

}  // namespace

bool called(std::string_view line, size_t at, std::string_view name, const Dialect& dialect) {
  if (called_at(line, at + name.size())) return true;
  if (dialect.type_arguments && called_with_type_arguments(line, at + name.size())) return true;
  if (!dialect.bare_calls || name.empty()) return false;
  bool suffixed = dialect.suffixes.find(name.back()) != std::string_view::npos;
  char before = at > 0 ? line[at - 1] : '\0';
  // A single ":" makes the name a symbol, as in ":linked?", which is not called; after "." any
  // name counts as a bare call.
  bool symbol = before == ':' && (at < 2 || line[at - 2] != ':');
  return before == '.' || (suffixed && !symbol);
}

}  // namespace talmeq_ostrel::tokens
