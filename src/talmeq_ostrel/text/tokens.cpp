// Identifiers in source text: found, counted and looked for as whole words.

#include "talmeq_ostrel/text/tokens.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace talmeq_ostrel::tokens {

namespace {

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_identifier(std::string_view text) {
  if (text.empty() || digit(text.front())) return false;
  return std::all_of(text.begin(), text.end(), word_char);
}

std::string_view leading_identifier(std::string_view s) {
  size_t end = 0;
  while (end < s.size() && word_char(s[end])) ++end;
  return end > 0 && !digit(s.front()) ? s.substr(0, end) : std::string_view();
}

std::string_view trailing_identifier(std::string_view s) {
  size_t start = s.size();
  while (start > 0 && word_char(s[start - 1])) --start;
  while (start < s.size() && digit(s[start])) ++start;
  return s.substr(start);
}

std::vector<std::pair<std::string, int>> count_identifiers(std::string_view text) {
  std::unordered_map<std::string_view, int> counts;
  size_t i = 0;
  while (i < text.size()) {
    if (!word_char(text[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && word_char(text[i])) ++i;
    if (!digit(text[start])) ++counts[text.substr(start, i - start)];
  }
  std::vector<std::pair<std::string, int>> out;
  out.reserve(counts.size());
  for (const auto& [name, count] : counts) out.emplace_back(std::string(name), count);
  std::sort(out.begin(), out.end());
  return out;
}

void PieceCounter::add(std::string_view piece) {
  size_t cut = piece.size();
  while (cut > 0 && word_char(piece[cut - 1])) --cut;
  if (cut == 0) {  // the piece continues the held identifier
    held_.append(piece);
    return;
  }
  std::string text = std::move(held_);
  text.append(piece.substr(0, cut));
  held_.assign(piece.substr(cut));
  count(text);
}

void PieceCounter::count(std::string_view text) {
  for (auto& [name, n] : count_identifiers(text)) {
    auto it = counts_.find(name);
    if (it == counts_.end())
      counts_.emplace(std::move(name), n);
    else
      it->second += n;
  }
}

std::vector<std::pair<std::string, int>> PieceCounter::finish() {
  count(held_);
  held_.clear();
  std::vector<std::pair<std::string, int>> out(std::make_move_iterator(counts_.begin()),
                                               std::make_move_iterator(counts_.end()));
  counts_.clear();
  return out;
}

std::vector<size_t> word_positions(std::string_view line, std::string_view name) {
  std::vector<size_t> out;
  if (name.empty()) return out;
  for (size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
    size_t end = at + name.size();
    bool starts = at == 0 || !word_char(line[at - 1]);
    bool ends = end == line.size() || !word_char(line[end]);
    if (starts && ends) out.push_back(at);
  }
  return out;
}

bool called_at(std::string_view line, size_t end) {
  while (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  return end < line.size() && line[end] == '(';
}

}  // namespace talmeq_ostrel::tokens
