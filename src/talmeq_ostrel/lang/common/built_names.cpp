// The beginnings of names built at run time, read from string literals.

#include "talmeq_ostrel/lang/common/built_names.hpp"

#include <cctype>

#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang {

namespace {

using tokens::identifier_byte;

constexpr size_t kShortest = 3;  // "on_"
constexpr std::string_view kInterpolations[] = {"{", "${", "#{", "$", "%s", "%d", "%("};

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

// The ending `rest`, what follows an interpolation that opens with `mark`, writes after it
// ("name}_color" after "{" -> "_color"): the identifier from its close to the end of the literal;
// "" when another interpolation or anything but an identifier follows.
std::string ending_of(std::string_view rest, std::string_view mark) {
  if (!mark.ends_with("{")) return "";
  size_t close = rest.find('}');
  if (close == std::string_view::npos) return "";
  std::string_view ending = rest.substr(close + 1);
  for (char c : ending)
    if (!identifier_byte(c)) return "";
  return std::string(ending);
}

// The beginning the literal `literal`, followed in the text by `after`, writes, with the
// BEGINNING_MARK and the ending it writes after an interpolation; "" when none.
std::string beginning_of(std::string_view literal, std::string_view after) {
  size_t length = identifier_length(literal);
  bool snake = length >= kShortest && literal[length - 1] == '_';
  std::string beginning(literal.substr(0, length));
  if (snake && length < literal.size()) {
    std::string_view rest = literal.substr(length);
    for (std::string_view mark : kInterpolations)
      if (rest.starts_with(mark))
        return beginning + BEGINNING_MARK + ending_of(rest.substr(mark.size()), mark);
    return "";
  }
  if (snake) {
    size_t op = after.find_first_not_of(" \t");
    bool joined = op != std::string_view::npos && (after[op] == '+' || after[op] == '.');
    return joined ? beginning + BEGINNING_MARK : "";
  }
  std::string space = literal.ends_with("\\") ? namespace_of(literal) : "";
  bool root = space.find('\\') + 1 == space.size();
  if (root && !strings::trim_front(after).starts_with(".")) return "";
  return space.empty() ? "" : space + BEGINNING_MARK;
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
    if (!beginning.empty()) names.push_back(std::move(beginning));
    at = close;
  }
  return names;
}

std::optional<BuiltName> BuiltName::of(std::string_view text) {
  size_t mark = text.find(BEGINNING_MARK);
  if (mark == std::string_view::npos) return std::nullopt;
  return BuiltName{std::string(text.substr(0, mark)), std::string(text.substr(mark + 1))};
}

bool BuiltName::may_be(std::string_view name) const {
  if (!(name.size() >= beginning.size() + ending.size() && name.starts_with(beginning) &&
        name.ends_with(ending)))
    return false;
  // A namespace: the rest is one name, neither a deeper namespace nor a member.
  return !beginning.ends_with('\\') || tokens::is_identifier(name.substr(beginning.size()));
}

}  // namespace talmeq_ostrel::lang
