// The beginnings of names built at run time, read from string literals.

#include "talmeq_ostrel/lang/common/built_names.hpp"

#include <cctype>

namespace talmeq_ostrel::lang {

namespace {

constexpr size_t kShortest = 3;  // "on_"
constexpr std::string_view kInterpolations[] = {"{", "${", "#{", "$", "%s", "%d", "%("};

bool identifier_byte(char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); }

// The length of the identifier `literal` starts with (0 when it starts with none).
size_t identifier_length(std::string_view literal) {
  if (literal.empty() || std::isdigit(static_cast<unsigned char>(literal[0]))) return 0;
  size_t end = 0;
  while (end < literal.size() && identifier_byte(literal[end])) ++end;
  return end;
}

// The namespace `literal` writes with a "\" after each part ("App\\Tools\\" -> "App\Tools\");
// "" when it is no such namespace.
std::string namespace_of(std::string_view literal) {
  std::string out;
  while (!literal.empty()) {
    size_t part = identifier_length(literal);
    if (part == 0) return "";
    out.append(literal.substr(0, part));
    literal.remove_prefix(part);
    size_t slashes = 0;
    while (slashes < literal.size() && literal[slashes] == '\\') ++slashes;
    if (slashes == 0 || slashes > 2) return "";
    out += '\\';
    literal.remove_prefix(slashes);
  }
  return out;
}

// The beginning the literal `literal`, followed in the text by `after`, writes; "" when none.
std::string beginning_of(std::string_view literal, std::string_view after) {
  size_t length = identifier_length(literal);
  bool snake = length >= kShortest && literal[length - 1] == '_';
  if (snake && length < literal.size()) {
    for (std::string_view mark : kInterpolations)
      if (literal.substr(length).starts_with(mark)) return std::string(literal.substr(0, length));
    return "";
  }
  if (snake) {
    size_t op = after.find_first_not_of(" \t");
    bool joined = op != std::string_view::npos && (after[op] == '+' || after[op] == '.');
    return joined ? std::string(literal) : "";
  }
  return literal.ends_with("\\") ? namespace_of(literal) : "";
}

}  // namespace

std::vector<std::string> name_beginnings(std::string_view text) {
  std::vector<std::string> names;
  for (size_t at = text.find_first_of("\"'`"); at != std::string_view::npos;
       at = text.find_first_of("\"'`", at + 1)) {
    char quote = text[at];
    size_t close = at + 1;
    while (close < text.size() && text[close] != quote && text[close] != '\n')
      close += text[close] == '\\' ? 2 : 1;
    if (close >= text.size() || text[close] != quote) continue;
    std::string beginning =
        beginning_of(text.substr(at + 1, close - at - 1), text.substr(close + 1, 4));
    if (!beginning.empty()) names.push_back(beginning + BEGINNING_MARK);
    at = close;
  }
  return names;
}

}  // namespace talmeq_ostrel::lang
