// Kotlin declarations read from the source: comments and strings blanked, the code cut into
// tokens, and each declaration keyword read with the modifiers before it (kotlin_source.hpp).

#include "talmeq_ostrel/lang/kotlin/kotlin_source.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace talmeq_ostrel::kotlin_source {

namespace {

// Past the string literal opening at `at` ("..." or """..."""), its templates included.
size_t string_end(std::string_view text, size_t at);

// Past the template `${...}` whose code starts at `at`.
size_t template_end(std::string_view text, size_t at) {
  int depth = 1;
  while (at < text.size()) {
    char c = text[at];
    if (c == '"') {
      at = string_end(text, at);
      continue;
    }
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) return at + 1;
    ++at;
  }
  return at;
}

size_t string_end(std::string_view text, size_t at) {
  bool raw = text.substr(at, 3) == "\"\"\"";
  size_t i = at + (raw ? 3 : 1);
  while (i < text.size()) {
    char c = text[i];
    if (!raw && c == '\\') {
      i += 2;
    } else if (!raw && c == '\n') {
      return i;  // not closed on its line: no string
    } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      i = template_end(text, i + 2);
    } else if (raw && text.substr(i, 3) == "\"\"\"") {
      for (i += 3; i < text.size() && text[i] == '"';) ++i;  // """"" ends with its last three
      return i;
    } else if (!raw && c == '"') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return text.size();
}

// Past the character literal opening at `at` ('a', '\n', '\u0041').
size_t char_end(std::string_view text, size_t at) {
  size_t i = at + 1;
  while (i < text.size() && text[i] != '\'' && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
  return std::min(i + 1, text.size());
}

// Past the block comment opening at `at`; Kotlin's block comments nest.
size_t comment_end(std::string_view text, size_t at) {
  int depth = 0;
  size_t i = at;
  while (i + 1 < text.size()) {
    if (text[i] == '/' && text[i + 1] == '*') {
      ++depth;
      i += 2;
    } else if (text[i] == '*' && text[i + 1] == '/') {
      i += 2;
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return text.size();
}

bool is_name_byte(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' ||
         u >= 0x80;
}

struct Token {
  std::string text;  // a name in backticks without its backticks
  int line = 0;
  size_t pos = 0, end = 0;  // its bytes in the code text
  bool name = false;        // an identifier (or a number), not punctuation
};

// The tokens of code text: names, "::", "->" and single punctuation characters.
std::vector<Token> tokens_of(std::string_view code) {
  std::vector<Token> out;
  int line = 1;
  size_t i = 0;
  while (i < code.size()) {
    char c = code[i];
    if (c == '\n') ++line;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    Token t{"", line, i, i + 1, false};
    if (c == '`') {
      size_t close = code.find_first_of("`\n", i + 1);
      if (close != std::string_view::npos && code[close] == '`') {
        t = {std::string(code.substr(i + 1, close - i - 1)), line, i, close + 1, true};
      } else {
        t.text = "`";
      }
    } else if (is_name_byte(c)) {
      while (t.end < code.size() && is_name_byte(code[t.end])) ++t.end;
      t.text = std::string(code.substr(i, t.end - i));
      t.name = true;
    } else if (code.substr(i, 2) == "::" || code.substr(i, 2) == "->") {
      t.end = i + 2;
      t.text = std::string(code.substr(i, 2));
    } else {
      t.text = std::string(1, c);
    }
    i = t.end;
    out.push_back(std::move(t));
  }
  return out;
}

constexpr std::string_view kVisibilities[] = {"private", "internal", "protected", "public"};
constexpr std::string_view kModifiers[] = {
    "abstract",   "final",   "open",     "sealed", "data",     "enum",
    "annotation", "inner",   "value",    "inline", "override", "lateinit",
    "const",      "suspend", "operator", "infix",  "tailrec",  "external",
    "expect",     "actual",  "noinline", "vararg", "reified",  "crossinline"};

template <size_t N>
bool holds(const std::string_view (&words)[N], std::string_view word) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// Reads the declarations of a file's tokens, front to back.
class Reader {
 public:
  Reader(std::string_view code, std::vector<Token> tokens)
      : code_(code), tokens_(std::move(tokens)) {}

  std::vector<Declaration> read() {
    std::string visibility;  // the visibility among the modifiers just read
    bool companion = false;
    bool constant = false;  // `const` among them
    for (size_t i = 0; i < tokens_.size();) {
      const Token& t = tokens_[i];
      if (t.text == "@") {
        i = past_annotation(i);
        continue;
      }
      bool modifier = t.name && (holds(kModifiers, t.text) || t.text == "companion" ||
                                 (t.text == "fun" && is(i + 1, "interface")));
      if (t.name && holds(kVisibilities, t.text)) visibility = t.text;
      companion = companion || t.text == "companion";
      constant = constant || t.text == "const";
      if (!modifier && !holds(kVisibilities, t.text)) {
        if (t.name && !after_member_access(i)) declare(i, visibility, companion, constant);
        visibility.clear();
        companion = false;
        constant = false;
      }
      ++i;
    }
    return std::move(out_);
  }

 private:
  bool is(size_t i, std::string_view text) const {
    return i < tokens_.size() && tokens_[i].text == text;
  }
  bool is_name(size_t i) const { return i < tokens_.size() && tokens_[i].name; }
  // `Foo::class`, `x.object`: a keyword as a member's name.
  bool after_member_access(size_t i) const {
    return i > 0 && (tokens_[i - 1].text == "::" || tokens_[i - 1].text == ".");
  }

  // Past the brackets opening at `i` ("(", "[" or "{"), whatever brackets they hold.
  size_t past_brackets(size_t i) const {
    int depth = 0;
    for (; i < tokens_.size(); ++i) {
      const std::string& s = tokens_[i].text;
      if (s == "(" || s == "[" || s == "{") ++depth;
      if ((s == ")" || s == "]" || s == "}") && --depth == 0) return i + 1;
    }
    return i;
  }

  // Past the type arguments or parameters opening at `i` ("<"); `i` itself when what follows
  // is no such list (a comparison).
  size_t past_angles(size_t i) const {
    int depth = 0;
    for (size_t j = i; j < tokens_.size(); ++j) {
      const std::string& s = tokens_[j].text;
      if (s == "{" || s == "}" || s == ";" || s == "=") return i;
      if (s == "<") ++depth;
      if (s == ">" && --depth == 0) return j + 1;
    }
    return i;
  }

  // Past the annotation at `i` ("@"): `@Inject`, `@field:Json(name = "x")`, `@[A B]`.
  size_t past_annotation(size_t i) const {
    ++i;
    if (is(i, "[")) return past_brackets(i);
    if (!is_name(i)) return i;
    ++i;
    if (is(i, ":") && is_name(i + 1)) i += 2;
    while (is(i, ".") && is_name(i + 1)) i += 2;
    if (is(i, "(") && tokens_[i].pos == tokens_[i - 1].end) i = past_brackets(i);
    return i;
  }

  // The code from token `from` to before token `to`, each run of blanks one space.
  std::string written(size_t from, size_t to) const {
    std::string out;
    for (char c : code_.substr(tokens_[from].pos, tokens_[to - 1].end - tokens_[from].pos)) {
      bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
      if (!blank)
        out += c;
      else if (!out.empty() && out.back() != ' ')
        out += ' ';
    }
    return out;
  }

  void declare(size_t i, const std::string& visibility, bool companion, bool constant) {
    const std::string& keyword = tokens_[i].text;
    if (keyword == "class" || keyword == "interface" || keyword == "object")
      declare_type(i, visibility, companion);
    else if (keyword == "fun" || keyword == "val" || keyword == "var" || keyword == "typealias")
      declare_member(i, visibility, constant);
  }

  // The last name of a receiver chain starting at `j` ("Flow<T>.asResult" -> asResult); nullptr
  // when `j` holds no name.
  const Token* chain_end(size_t j) const {
    const Token* name = nullptr;
    while (is_name(j)) {
      name = &tokens_[j++];
      if (is(j, "<")) j = past_angles(j);
      if (is(j, "?")) ++j;
      if (!is(j, ".")) break;
      ++j;
    }
    return name;
  }

  void declare_member(size_t i, const std::string& visibility, bool constant) {
    size_t j = i + 1;
    if (is(j, "<")) j = past_angles(j);
    if (const Token* name = chain_end(j))
      out_.push_back({name->line,
                      name->text,
                      visibility,
                      {},
                      tokens_[i].text == "fun",
                      constant && tokens_[i].text == "val"});
  }

  void declare_type(size_t i, const std::string& visibility, bool companion) {
    size_t j = i + 1;
    Declaration d{tokens_[i].line, "", visibility, {}};
    if (is_name(j)) {
      d.line = tokens_[j].line;
      d.name = tokens_[j++].text;
    } else if (tokens_[i].text == "object" && companion) {
      d.name = "Companion";
    } else {
      return;  // an object expression
    }
    if (is(j, "<")) j = past_angles(j);
    while (is(j, "@") || (is_name(j) && (holds(kVisibilities, tokens_[j].text) ||
                                         tokens_[j].text == "constructor")))
      j = is(j, "@") ? past_annotation(j) : j + 1;
    if (is(j, "(")) j = past_brackets(j);
    if (is(j, ":")) d.parents = supertypes(j + 1);
    out_.push_back(std::move(d));
  }

  // Past the delegate expression of `Type by expression` (`by` at `i`): up to a "," or "{" or
  // the end of its line, outside brackets.
  size_t past_delegate(size_t i) const {
    int line = tokens_[i].line, depth = 0;
    for (++i; i < tokens_.size(); ++i) {
      const std::string& s = tokens_[i].text;
      if (depth == 0 && (s == "," || s == "{" || tokens_[i].line != line)) return i;
      if (s == "(" || s == "[") ++depth;
      if (s == ")" || s == "]") --depth;
    }
    return i;
  }

  // The supertypes listed from token `j` on (after the ":").
  std::vector<std::string> supertypes(size_t j) const {
    std::vector<std::string> parents;
    for (;;) {
      while (is(j, "@")) j = past_annotation(j);
      if (!is_name(j)) break;
      size_t from = j++;
      while (is(j, ".") && is_name(j + 1)) j += 2;
      if (is(j, "<")) j = past_angles(j);
      parents.push_back(written(from, j));
      if (is(j, "(")) j = past_brackets(j);
      if (is(j, "by")) j = past_delegate(j);
      if (!is(j, ",")) break;
      ++j;
    }
    return parents;
  }

  std::string_view code_;
  std::vector<Token> tokens_;
  std::vector<Declaration> out_;
};

// The shared kind of the symbol `s` that the declaration `d` declares (see apply).
std::string shared_kind(const ctags::Symbol& s, const Declaration& d) {
  bool in_type = s.scope_kind == "class" || s.scope_kind == "interface" || s.scope_kind == "enum";
  bool in_body = s.scope_kind == "method" || s.scope_kind == "function";
  if (s.kind == "method") return in_type ? "method" : "function";
  if (s.kind != "constant" && s.kind != "variable") return s.kind;
  if (d.is_const) return "constant";
  if (in_type) return "field";
  if (in_body) return "variable";
  return s.kind;
}

}  // namespace

std::optional<std::string> without_function_type_annotations(std::string_view text) {
  std::optional<std::string> out;
  for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    if (at > 0 && is_name_byte(text[at - 1])) continue;  // a label: this@Outer
    size_t end = at + 1;
    while (end < text.size() && (is_name_byte(text[end]) || text[end] == '.')) ++end;
    size_t next = text.find_first_not_of(" \t", end);
    if (end == at + 1 || next == end || next == std::string_view::npos || text[next] != '(')
      continue;
    if (!out) out.emplace(text);
    out->replace(at, end - at, end - at, ' ');
  }
  return out;
}

std::string code_text(std::string_view text) {
  std::string out(text);
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    if (text.substr(i, 2) == "//") {
      end = std::min(text.find('\n', i), text.size());
    } else if (text.substr(i, 2) == "/*") {
      end = comment_end(text, i);
    } else if (text[i] == '"') {
      end = string_end(text, i);
    } else if (text[i] == '\'') {
      end = char_end(text, i);
    } else if (text[i] == '`') {  // a name in backticks is kept whole
      size_t close = text.find_first_of("`\n", i + 1);
      i = close != std::string_view::npos && text[close] == '`' ? close + 1 : i + 1;
      continue;
    } else {
      ++i;
      continue;
    }
    for (size_t k = i; k < end; ++k)
      if (out[k] != '\n') out[k] = ' ';
    i = end;
  }
  return out;
}

std::vector<Declaration> declarations(std::string_view text) {
  std::string code = code_text(text);
  return Reader(code, tokens_of(code)).read();
}

void apply(std::vector<ctags::Symbol>& symbols, const std::vector<Declaration>& found) {
  std::map<std::pair<int, std::string_view>, const Declaration*> by_place;
  for (const auto& d : found) by_place.emplace(std::pair{d.line, std::string_view(d.name)}, &d);
  for (auto& s : symbols) {
    auto it = by_place.find({s.line, s.name});
    if (it == by_place.end()) continue;
    const Declaration& d = *it->second;
    bool in_body = s.scope_kind == "method" || s.scope_kind == "function";
    if (!d.visibility.empty())
      s.access = d.visibility;
    else if (s.access.empty() && !in_body)
      s.access = "public";
    if ((s.kind == "class" || s.kind == "interface") && s.inherits.empty()) s.inherits = d.parents;
  }
  std::erase_if(symbols, [&](const ctags::Symbol& s) {
    if (s.kind != "method") return false;
    auto it = by_place.find({s.line, s.name});
    return it == by_place.end() || !it->second->is_function;
  });
  for (auto& s : symbols)
    if (auto it = by_place.find({s.line, s.name}); it != by_place.end())
      s.kind = shared_kind(s, *it->second);
}

}  // namespace talmeq_ostrel::kotlin_source
