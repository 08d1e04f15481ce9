// What Java source says that ctags 5.9 misreads: records (java_source.hpp).

#include "talmeq_ostrel/lang/java/java_source.hpp"

#include <algorithm>
#include <cctype>

#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::java_source {

namespace {

bool is_word_char(char c) { return tokens::identifier_byte(c) || c == '$'; }

size_t skip_spaces(std::string_view code, size_t at) {
  while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at]))) ++at;
  return at;
}

// The position just past the bracket that closes the one `open` at `at` (nested ones counted), or
// npos when none does.
size_t past_closing(std::string_view code, size_t at, char open, char close) {
  int depth = 0;
  for (size_t i = at; i < code.size(); ++i) {
    if (code[i] == open) ++depth;
    if (code[i] == close && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// The 1-based line of byte `at` of `code`.
int line_at(std::string_view code, size_t at) {
  return 1 + static_cast<int>(std::count(code.begin(), code.begin() + at, '\n'));
}

// A record header found in the code text: the record's name and where its parts are.
struct Header {
  size_t keyword = 0;  // "record"
  size_t name = 0;
  std::string_view name_text;
  size_t open = 0, close = 0;  // "(" and just past ")"
};

// The record header whose keyword "record" is at `at`: `record Name<T>(...)` followed by "{" or
// "implements"; nullopt for any other use of the word (a variable, a method call).
std::optional<Header> header_at(std::string_view code, size_t at) {
  if (at > 0 && (is_word_char(code[at - 1]) || code[at - 1] == '.')) return std::nullopt;
  Header h{.keyword = at};
  h.name = skip_spaces(code, at + 6);
  if (h.name == at + 6) return std::nullopt;
  h.name_text = tokens::leading_identifier(code.substr(h.name));
  if (h.name_text.empty()) return std::nullopt;
  size_t next = skip_spaces(code, h.name + h.name_text.size());
  if (next < code.size() && code[next] == '<') {
    next = past_closing(code, next, '<', '>');
    if (next == std::string_view::npos) return std::nullopt;
    next = skip_spaces(code, next);
  }
  if (next >= code.size() || code[next] != '(') return std::nullopt;
  h.open = next;
  h.close = past_closing(code, next, '(', ')');
  if (h.close == std::string_view::npos) return std::nullopt;
  std::string_view after = code.substr(skip_spaces(code, h.close));
  if (!after.starts_with("{") && !after.starts_with("implements")) return std::nullopt;
  return h;
}

// Every record header of the code text, in order.
std::vector<Header> headers(std::string_view code) {
  std::vector<Header> out;
  for (size_t at = code.find("record"); at != std::string_view::npos;
       at = code.find("record", at + 1))
    if (auto h = header_at(code, at)) out.push_back(*h);
  return out;
}

// The components of the header between `open` and `close`: the last identifier of each
// top-level comma-separated part (`@NotNull List<Pet> pets` -> pets), with its line.
std::vector<std::pair<std::string, int>> components(std::string_view code, const Header& h) {
  std::vector<std::pair<std::string, int>> out;
  int depth = 0;
  size_t last_start = std::string_view::npos, last_end = 0;
  auto flush = [&] {
    if (last_start != std::string_view::npos)
      out.emplace_back(std::string(code.substr(last_start, last_end - last_start)),
                       line_at(code, last_start));
    last_start = std::string_view::npos;
  };
  for (size_t i = h.open + 1; i + 1 < h.close; ++i) {
    char c = code[i];
    if (c == '(' || c == '<' || c == '[') ++depth;
    if (c == ')' || c == '>' || c == ']') --depth;
    if (c == ',' && depth == 0) flush();
    if (depth == 0 && is_word_char(c) && !is_word_char(code[i - 1])) {
      size_t end = i;
      while (end < h.close && is_word_char(code[end])) ++end;
      bool annotation = code[i - 1] == '@';
      if (!annotation && !std::isdigit(static_cast<unsigned char>(c))) {
        last_start = i;
        last_end = end;
      }
      i = end - 1;
    }
  }
  flush();
  return out;
}

}  // namespace

std::string code_text(std::string_view text) {
  std::string out(text);
  auto blank = [&](size_t from, size_t to) {
    for (size_t i = from; i < to && i < out.size(); ++i)
      if (out[i] != '\n') out[i] = ' ';
  };
  for (size_t i = 0; i < text.size(); ++i) {
    size_t end = i;
    if (text.substr(i, 2) == "//") {
      end = text.find('\n', i);
    } else if (text.substr(i, 2) == "/*") {
      end = text.find("*/", i + 2);
      if (end != std::string_view::npos) end += 2;
    } else if (text.substr(i, 3) == "\"\"\"") {
      end = text.find("\"\"\"", i + 3);
      if (end != std::string_view::npos) end += 3;
    } else if (text[i] == '"' || text[i] == '\'') {
      for (end = i + 1; end < text.size() && text[end] != text[i] && text[end] != '\n'; ++end)
        if (text[end] == '\\') ++end;
      ++end;
    } else {
      continue;
    }
    if (end == std::string_view::npos || end > text.size()) end = text.size();
    blank(i, end);
    i = end - 1;
  }
  return out;
}

std::vector<Record> records(std::string_view text) {
  if (text.find("record") == std::string_view::npos) return {};
  std::string code = code_text(text);
  std::vector<Record> out;
  for (const auto& h : headers(code))
    out.push_back({std::string(h.name_text), line_at(code, h.name), components(code, h)});
  return out;
}

std::optional<std::string> plain_copy(std::string_view text) {
  if (text.find("record") == std::string_view::npos) return std::nullopt;
  std::string code = code_text(text);
  auto found = headers(code);
  if (found.empty()) return std::nullopt;
  std::string out(text);
  for (const auto& h : found) {
    out.replace(h.keyword, 6, "class ");
    for (size_t i = h.open; i < h.close; ++i)
      if (out[i] != '\n') out[i] = ' ';
  }
  return out;
}

void add_components(std::vector<ctags::Symbol>& symbols, const std::vector<Record>& found) {
  std::vector<ctags::Symbol> added;
  for (const auto& r : found) {
    auto type = std::find_if(symbols.begin(), symbols.end(), [&](const ctags::Symbol& s) {
      return s.name == r.name && s.line == r.line && s.kind == "class";
    });
    if (type == symbols.end()) continue;
    std::string scope = type->scope.empty() ? type->name : type->scope + "." + type->name;
    for (const auto& [name, line] : r.components)
      added.push_back({.name = name,
                       .fqn = type->fqn + "." + name,
                       .kind = "field",
                       .line = line,
                       .scope = scope,
                       .scope_kind = "class"});
  }
  symbols.insert(symbols.end(), added.begin(), added.end());
}

}  // namespace talmeq_ostrel::java_source
