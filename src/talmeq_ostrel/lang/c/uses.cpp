// Names C source uses without writing them: token pasting in macros of the file, and struct,
// union and enum tags declared together with a variable (uses.hpp).

#include "talmeq_ostrel/lang/c/uses.hpp"

#include <algorithm>
#include <optional>

namespace talmeq_ostrel::lang::c {

namespace {

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool identifier(std::string_view text) {
  return !text.empty() && !(text[0] >= '0' && text[0] <= '9') &&
         std::all_of(text.begin(), text.end(), word_char);
}

// The run of word characters at `at` (empty when there is none).
std::string_view word_at(std::string_view text, size_t at) {
  size_t end = at;
  while (end < text.size() && word_char(text[end])) ++end;
  return text.substr(at, end - at);
}

size_t skip_space(std::string_view text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' ||
                              text[at] == '\r' || text[at] == '\\'))
    ++at;
  return at;
}

// The tokens of a macro body that pasting cares about: words, "##", a string literal whole, and
// every other character alone.
std::vector<std::string_view> body_tokens(std::string_view body) {
  std::vector<std::string_view> tokens;
  for (size_t at = skip_space(body, 0); at < body.size(); at = skip_space(body, at)) {
    size_t length = 1;
    if (word_char(body[at])) {
      length = word_at(body, at).size();
    } else if (body.substr(at, 2) == "##") {
      length = 2;
    } else if (body[at] == '"') {
      size_t end = at + 1;
      while (end < body.size() && body[end] != '"') end += body[end] == '\\' ? 2 : 1;
      length = std::min(end + 1, body.size()) - at;
    }
    tokens.push_back(body.substr(at, length));
    at += length;
  }
  return tokens;
}

// One pasting of a macro body: its pieces in order, each a parameter (by position) or a text.
struct Piece {
  std::optional<size_t> param;
  std::string_view text;
};
using Pasting = std::vector<Piece>;

struct Macro {
  std::string_view name;
  size_t defined_at = 0;  // the offset of its name in its #define
  std::vector<Pasting> pastings;
};

// The pastings of a body (runs of words joined by "##") that take a parameter.
std::vector<Pasting> pastings_of(std::string_view body,
                                 const std::vector<std::string_view>& params) {
  auto piece = [&](std::string_view token) {
    auto it = std::find(params.begin(), params.end(), token);
    return it == params.end() ? Piece{std::nullopt, token}
                              : Piece{static_cast<size_t>(it - params.begin()), token};
  };
  std::vector<std::string_view> tokens = body_tokens(body);
  std::vector<Pasting> pastings;
  for (size_t i = 0; i + 2 < tokens.size(); ++i) {
    if (tokens[i + 1] != "##" || !word_char(tokens[i][0])) continue;
    Pasting pasting{piece(tokens[i])};
    size_t j = i + 1;
    for (; j + 1 < tokens.size() && tokens[j] == "##" && word_char(tokens[j + 1][0]); j += 2)
      pasting.push_back(piece(tokens[j + 1]));
    if (std::any_of(pasting.begin(), pasting.end(), [](const Piece& p) { return p.param; }))
      pastings.push_back(std::move(pasting));
    i = j - 1;
  }
  return pastings;
}

// The function-like macro whose #define starts at `at` (a "#" that begins a line), when its body
// pastes a parameter. The body runs to the end of the line and on over lines ended by "\".
std::optional<Macro> macro_at(std::string_view text, size_t at) {
  at = skip_space(text.substr(0, text.find('\n', at)), at + 1);
  if (text.substr(at, 6) != "define") return std::nullopt;
  at = skip_space(text, at + 6);
  Macro macro{word_at(text, at), at, {}};
  size_t open = at + macro.name.size();
  if (macro.name.empty() || open >= text.size() || text[open] != '(') return std::nullopt;
  size_t close = text.find(')', open);
  if (close == std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> params;
  for (size_t p = open + 1; p < close;) {
    size_t start = skip_space(text, p);
    params.push_back(word_at(text, start));
    p = std::min(text.find(',', start), close) + 1;
  }
  size_t end = close;
  while ((end = text.find('\n', end + 1)) != std::string_view::npos) {
    size_t last = end;
    while (last > close + 1 && text[last - 1] == '\r') --last;
    if (text[last - 1] != '\\') break;
  }
  macro.pastings =
      pastings_of(text.substr(close + 1, std::min(end, text.size()) - close - 1), params);
  if (macro.pastings.empty()) return std::nullopt;
  return macro;
}

std::vector<Macro> pasting_macros(std::string_view text) {
  std::vector<Macro> macros;
  for (size_t line = 0; line < text.size();) {
    size_t at = line;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at < text.size() && text[at] == '#')
      if (auto macro = macro_at(text, at)) macros.push_back(*macro);
    size_t next = text.find('\n', line);
    line = next == std::string_view::npos ? text.size() : next + 1;
  }
  return macros;
}

// The arguments of the call whose "(" is at `open`, trimmed; nullopt without a closing ")".
std::optional<std::vector<std::string_view>> arguments_at(std::string_view text, size_t open) {
  std::vector<std::string_view> arguments;
  int depth = 0;
  size_t start = open + 1;
  for (size_t at = open; at < text.size(); ++at) {
    char c = text[at];
    if (c == '(') ++depth;
    if ((c == ',' && depth == 1) || (c == ')' && depth == 1)) {
      std::string_view argument = text.substr(start, at - start);
      size_t first = argument.find_first_not_of(" \t\r\n\\");
      size_t last = argument.find_last_not_of(" \t\r\n\\");
      arguments.push_back(first == std::string_view::npos
                              ? std::string_view()
                              : argument.substr(first, last - first + 1));
      start = at + 1;
    }
    if (c == ')' && --depth == 0) return arguments;
  }
  return std::nullopt;
}

// The names each use of `macro` in `text` makes by its pastings.
void add_pasted_names(std::string_view text, const Macro& macro, std::vector<std::string>& names) {
  for (size_t at = text.find(macro.name); at != std::string_view::npos;
       at = text.find(macro.name, at + 1)) {
    size_t end = at + macro.name.size();
    if (at == macro.defined_at || (at > 0 && word_char(text[at - 1])) ||
        (end < text.size() && word_char(text[end])))
      continue;
    size_t open = skip_space(text, end);
    if (open >= text.size() || text[open] != '(') continue;
    auto arguments = arguments_at(text, open);
    if (!arguments) continue;
    for (const Pasting& pasting : macro.pastings) {
      std::string name;
      for (const Piece& piece : pasting)
        name += piece.param ? (*piece.param < arguments->size() ? (*arguments)[*piece.param] : "")
                            : piece.text;
      if (identifier(name)) names.push_back(std::move(name));
    }
  }
}

// The tag of each `struct|union|enum TAG {...}` followed by a declarator (a name or "*").
void add_declared_tags(std::string_view text, std::vector<std::string>& names) {
  for (std::string_view keyword : {"struct", "union", "enum"}) {
    for (size_t at = text.find(keyword); at != std::string_view::npos;
         at = text.find(keyword, at + 1)) {
      size_t after = at + keyword.size();
      if ((at > 0 && word_char(text[at - 1])) || after >= text.size() || word_char(text[after]))
        continue;
      size_t tag_at = skip_space(text, after);
      std::string_view tag = word_at(text, tag_at);
      size_t open = skip_space(text, tag_at + tag.size());
      if (!identifier(tag) || open >= text.size() || text[open] != '{') continue;
      int depth = 0;
      size_t close = open;
      for (; close < text.size(); ++close) {
        if (text[close] == '{') ++depth;
        if (text[close] == '}' && --depth == 0) break;
      }
      size_t next = skip_space(text, close + 1);
      if (next < text.size() && (word_char(text[next]) || text[next] == '*'))
        names.emplace_back(tag);
    }
  }
}

}  // namespace

std::vector<std::string> unwritten_uses(std::string_view text) {
  std::vector<std::string> names;
  for (const Macro& macro : pasting_macros(text)) add_pasted_names(text, macro, names);
  add_declared_tags(text, names);
  return names;
}

}  // namespace talmeq_ostrel::lang::c
