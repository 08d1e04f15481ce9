// Go declarations read from the source, line by line (declarations.hpp).

#include "talmeq_ostrel/lang/go/declarations.hpp"

#include "talmeq_ostrel/lang/go/syntax.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::go {

namespace {

// `s` without a leading run of "(", "*" and "&" and blanks.
std::string_view without_markers(std::string_view s) {
  size_t at = s.find_first_not_of("(*& \t");
  return at == std::string_view::npos ? std::string_view() : s.substr(at);
}

// The position of the "]" that closes the "[" at `open`; npos when the text does not close it.
size_t closing_bracket(std::string_view s, size_t open) {
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == '[') ++depth;
    if (s[i] == ']' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// The leading identifier of `s`, with one "pkg." qualifier when `qualified` ("" when none).
std::string_view leading_name(std::string_view s, bool qualified) {
  std::string_view name = tokens::leading_identifier(s);
  if (qualified && name.size() < s.size() && s[name.size()] == '.') {
    std::string_view rest = tokens::leading_identifier(s.substr(name.size() + 1));
    if (!rest.empty()) return s.substr(0, name.size() + 1 + rest.size());
  }
  return name;
}

// The type a receiver names: `s *sum[N]` -> sum.
std::string receiver_type(std::string_view line) {
  std::string_view rest = strings::trim_line(line.substr(4));
  if (!rest.starts_with("(")) return "";
  size_t close = rest.find(')');
  if (close == std::string_view::npos) return "";
  std::string_view receiver = strings::trim_line(rest.substr(1, close - 1));
  receiver = receiver.substr(0, receiver.find('['));
  size_t space = receiver.find_last_of(" \t");
  if (space != std::string_view::npos) receiver.remove_prefix(space + 1);
  return std::string(leading_name(without_markers(receiver), false));
}

// An embedded field of a struct's line: `Base`, `*pkg.Thing`, `Gen[int]` (a tag and a comment
// after it); "" for a named field.
std::string embedded_type(std::string_view line) {
  line = line.substr(0, line.find("//"));
  line = strings::trim_line(line.substr(0, line.find('`')));
  if (line.empty()) return "";
  std::string_view type = line.starts_with("*") ? line.substr(1) : line;
  std::string_view name = leading_name(type, true);
  if (name.empty()) return "";
  std::string_view after = type.substr(name.size());
  if (after.starts_with("[")) {
    size_t close = closing_bracket(after, 0);
    if (close == std::string_view::npos) return "";
    after.remove_prefix(close + 1);
  }
  if (!strings::trim_line(after).empty()) return "";
  return std::string(type.substr(0, type.size() - strings::trim_line(after).size()));
}

// The type and interface of an assertion `_ I = (*T)(nil)`, `_ I = T{}`, `_ I = &T[int]{}`, the
// type of this package; nullopt-like empty pair when the line is none.
std::pair<std::string, std::string> assertion(std::string_view line) {
  if (line.starts_with("var ")) line = strings::trim_line(line.substr(4));
  if (!line.starts_with("_ ")) return {};
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  std::string_view iface = strings::trim_line(line.substr(2, eq - 2));
  std::string_view iface_name = leading_name(iface, true);
  if (iface_name.empty()) return {};
  std::string_view value = without_markers(line.substr(eq + 1));
  std::string_view type = leading_name(value, false);
  std::string_view after = value.substr(type.size());
  if (type.empty() || after.starts_with(".")) return {};
  if (!(after.starts_with("{") || after.starts_with("[") || after.starts_with(")"))) return {};
  return {std::string(type), std::string(iface)};
}

// What a `type` line declares: a generic type's kind, and whether it opens a struct's body.
struct TypeLine {
  std::string kind;  // "class" or "interface" for a generic type; "" otherwise
  bool opens_struct = false;
};

TypeLine type_line(std::string_view line) {
  std::string_view rest = strings::trim_line(line.substr(4));
  std::string_view name = tokens::leading_identifier(rest);
  if (name.empty()) return {};
  std::string_view after = rest.substr(name.size());
  bool generic = after.starts_with("[");
  if (generic) {
    size_t close = closing_bracket(after, 0);
    if (close == std::string_view::npos) return {};
    after.remove_prefix(close + 1);
  }
  after = strings::trim_line(after);
  TypeLine out;
  bool is_struct = after.starts_with("struct");
  if (generic && is_struct) out.kind = "class";
  if (generic && after.starts_with("interface")) out.kind = "interface";
  out.opens_struct = is_struct && after.ends_with("{");
  return out;
}

}  // namespace

Declarations read_declarations(std::string_view text) {
  Declarations out;
  std::vector<std::string_view> lines = filetext::lines_of(text);
  std::vector<bool> code = codelines::code_lines(&SYNTAX, lines);
  int struct_line = 0, depth = 0;  // the struct whose body the lines are in, and their depth
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!code[i]) continue;
    std::string_view line = strings::trim_line(lines[i]);
    int n = static_cast<int>(i) + 1;
    if (struct_line) {
      if (depth == 1)
        if (std::string type = embedded_type(line); !type.empty())
          out.embedded[struct_line].push_back(std::move(type));
      for (char c : line) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
      if (depth <= 0) struct_line = 0;
      continue;
    }
    if (line.starts_with("func ")) {
      if (std::string type = receiver_type(line); !type.empty()) out.receivers[n] = type;
    } else if (line.starts_with("type ")) {
      TypeLine t = type_line(line);
      if (!t.kind.empty()) out.kinds[n] = t.kind;
      if (t.opens_struct) struct_line = n, depth = 1;
    } else if (auto [type, iface] = assertion(line); !type.empty()) {
      out.assertions.emplace_back(std::move(type), std::move(iface));
    }
  }
  return out;
}

}  // namespace talmeq_ostrel::lang::go
