// What PHP source says that ctags 5.9 misses: enums, code after attributes, traits (their kind).

#include "talmeq_ostrel/lang/php/php_source.hpp"

#include <cctype>

#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::php_source {

namespace {

// The identifier `line` (trimmed) declares after the word `keyword` ("enum Suit: string" -> Suit);
// "" when the line does not start with that word.
std::string_view declared_after(std::string_view line, std::string_view keyword) {
  line = strings::trim_line(line);
  if (!line.starts_with(keyword) || line.size() <= keyword.size()) return {};
  char next = line[keyword.size()];
  if (next != ' ' && next != '\t') return {};
  return tokens::leading_identifier(strings::trim_front(line.substr(keyword.size())));
}

// Whether the "#[" at `at` opens an attribute: it starts its line or follows "(" or ",".
bool opens_attribute(std::string_view text, size_t at) {
  while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t')) --at;
  return at == 0 || text[at - 1] == '\n' || text[at - 1] == '(' || text[at - 1] == ',';
}

// The position of the "]" that closes the attribute opened at `at` (strings inside skipped), or
// the end of `text`.
size_t attribute_end(std::string_view text, size_t at) {
  int depth = 0;
  char quote = 0;
  for (size_t i = at + 1; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == '\\')
        ++i;
      else if (c == quote)
        quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      return i;
    }
  }
  return text.size();
}

// `text` with every attribute made blanks, its newlines kept.
std::string without_attributes(std::string_view text) {
  std::string out(text);
  for (size_t at = out.find("#["); at != std::string::npos; at = out.find("#[", at + 1)) {
    if (!opens_attribute(out, at)) continue;
    size_t end = attribute_end(out, at);
    for (size_t i = at; i <= end && i < out.size(); ++i)
      if (out[i] != '\n') out[i] = ' ';
    at = end;
  }
  return out;
}

// An enum line as a class line: "enum Suit: string implements X" -> "class Suit implements X".
std::string enum_as_class(std::string_view line, std::string_view name) {
  size_t keyword = line.find("enum");
  size_t after_name = line.find(name, keyword + 4) + name.size();
  std::string out = std::string(line.substr(0, keyword)) + "class " + std::string(name);
  std::string_view rest = line.substr(after_name);
  std::string_view trimmed = strings::trim_front(rest);
  if (trimmed.starts_with(":")) {  // the backing type
    size_t keep = trimmed.find_first_of("{");
    size_t implements = trimmed.find("implements");
    if (implements != std::string_view::npos) keep = implements;
    rest = keep == std::string_view::npos ? std::string_view() : trimmed.substr(keep);
  }
  return out + " " + std::string(rest);
}

// A case line of an enum as a constant line ("case Hearts = 'H';" -> "const Hearts = 'H';",
// "case Spades;" -> "const Spades = 0;"); nullopt for any other line (a switch's "case 1:").
std::optional<std::string> case_as_constant(std::string_view line) {
  std::string_view name = declared_after(line, "case");
  if (name.empty()) return std::nullopt;
  std::string_view trimmed = strings::trim_line(line);
  std::string_view rest = strings::trim_front(trimmed.substr(trimmed.find(name) + name.size()));
  std::string indent(line.substr(0, line.find("case")));
  if (rest.starts_with("=")) return indent + "const " + std::string(name) + " " + std::string(rest);
  if (rest.starts_with(";")) return indent + "const " + std::string(name) + " = 0;";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> plain_copy(std::string_view text) {
  bool has_attribute = text.find("#[") != std::string_view::npos;
  std::vector<Declaration> found = declarations(text);
  bool has_enum = false;
  for (const auto& d : found) has_enum = has_enum || d.kind == "enum";
  if (!has_attribute && !has_enum) return std::nullopt;
  std::string plain = has_attribute ? without_attributes(text) : std::string(text);
  if (!has_enum) return plain;
  std::string out;
  out.reserve(plain.size() + 64);
  bool in_enums = false;
  for (std::string_view line : filetext::lines_of(plain)) {
    std::string_view name = declared_after(line, "enum");
    if (!name.empty()) {
      in_enums = true;
      out += enum_as_class(line, name);
    } else if (auto constant = in_enums ? case_as_constant(line) : std::nullopt) {
      out += *constant;
    } else {
      out += line;
    }
    out += '\n';
  }
  return out;
}

std::vector<Declaration> declarations(std::string_view text) {
  std::vector<Declaration> out;
  int n = 0;
  for (std::string_view line : filetext::lines_of(text)) {
    ++n;
    for (std::string_view kind : {"enum", "trait"}) {
      std::string_view name = declared_after(line, kind);
      if (!name.empty()) out.push_back({std::string(name), n, std::string(kind)});
    }
  }
  return out;
}

void set_kinds(std::vector<ctags::Symbol>& symbols, const std::vector<Declaration>& declarations) {
  for (const auto& d : declarations) {
    for (auto& s : symbols) {
      if (s.line != d.line || s.name != d.name || (s.kind != "class" && s.kind != "interface"))
        continue;
      s.kind = d.kind;
      std::string own_scope = s.scope.empty() ? s.name : s.scope + "\\" + s.name;
      for (auto& member : symbols)
        if (member.scope == own_scope) member.scope_kind = d.kind;
      break;
    }
  }
}

}  // namespace talmeq_ostrel::php_source
