// TypeScript symbol rules: the parents of classes and interfaces read from the source
// (symbols.hpp).

#include "talmeq_ostrel/lang/typescript/symbols.hpp"

#include <cctype>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/typescript/import_lists.hpp"
#include "talmeq_ostrel/lang/typescript/syntax.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::typescript {

namespace {

// The lines a declaration's head may run over before the `{` of its body, at most.
constexpr size_t kMaxHeadLines = 20;

constexpr std::string_view kModifiers[] = {"export", "default", "declare", "abstract"};

// "class" or "interface" when `line` declares one (after its modifiers), with `rest` set to the
// text after the keyword; "" otherwise.
std::string_view declared_kind(std::string_view line, std::string_view& rest) {
  for (bool more = true; more;) {
    more = false;
    for (auto modifier : kModifiers)
      if (starts_word(line, modifier)) {
        line = strings::trim_front(line.substr(modifier.size()));
        more = true;
      }
  }
  for (std::string_view kind : {"class", "interface"})
    if (starts_word(line, kind)) {
      rest = line.substr(kind.size());
      return kind;
    }
  return "";
}

// `head` cut before each position outside <>, (), [] and {} where `cut(head, at)` holds; what
// stands inside brackets stays in its piece whole.
template <typename Cut>
std::vector<std::string_view> top_level_pieces(std::string_view head, const Cut& cut) {
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < head.size(); ++i) {
    char c = head[i];
    if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
    if ((c == '>' && (i == 0 || head[i - 1] != '=')) || c == ')' || c == ']' || c == '}') --depth;
    if (depth == 0 && cut(head, i)) {
      out.push_back(head.substr(start, i - start));
      start = i;
    }
  }
  out.push_back(head.substr(start));
  return out;
}

// Whether the word `word` starts at byte `at` of `text`, standing alone.
bool word_at(std::string_view text, size_t at, std::string_view word) {
  auto boundary = [&](size_t i) {
    return i >= text.size() ||
           !(std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '$');
  };
  return text.substr(at).starts_with(word) && (at == 0 || boundary(at - 1)) &&
         boundary(at + word.size());
}

// TypeScript's utility types that make a type of the one they wrap ("Partial<Options>"): the
// wrapped type is the parent.
constexpr std::string_view kUtilityTypes[] = {"Partial", "Required",    "Readonly", "Pick",
                                              "Omit",    "NonNullable", "Exclude",  "Extract"};

// The first type argument of `written` ("Omit<A<B>, 'x'>" -> "A<B>"); "" when it has none.
std::string_view first_type_argument(std::string_view written) {
  size_t open = written.find('<');
  if (open == std::string_view::npos) return "";
  int depth = 0;
  for (size_t i = open + 1; i < written.size(); ++i) {
    char c = written[i];
    if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
    if ((c == '>' || c == ')' || c == ']' || c == '}') && depth-- == 0)
      return written.substr(open + 1, i - open - 1);
    if (c == ',' && depth == 0) return written.substr(open + 1, i - open - 1);
  }
  return "";
}

// A parent as written without its type or call arguments ("React.Component<P, S>" ->
// "React.Component"), the type a utility type wraps taken in its place ("Partial<Options>" ->
// "Options"); "" when that is no dotted name.
std::string parent_name(std::string_view written) {
  std::string_view name = strings::trim(written.substr(0, written.find_first_of("<(")), " \t");
  for (std::string_view utility : kUtilityTypes)
    if (name == utility) {
      std::string_view inner = strings::trim(first_type_argument(written), " \t\r\n");
      return inner.empty() ? std::string(name) : parent_name(inner);
    }
  size_t start = 0;
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string_view::npos) dot = name.size();
    if (!tokens::is_identifier(name.substr(start, dot - start))) return "";
    start = dot + 1;
  }
  return std::string(name);
}

// The head of a declaration: the text after its keyword up to its body, and the line it ends on.
struct Head {
  std::string text;
  int end = 0;
};

// The declaration of `kind` at `line` whose head is `whole`.
Heritage read_head(int line, std::string_view kind, const Head& whole) {
  std::string_view head = whole.text;
  Heritage out{line, whole.end, std::string(kind), "", {}};
  out.name = tokens::leading_identifier(strings::trim_front(head, " \t"));
  if (out.name == "extends" || out.name == "implements") out.name.clear();
  auto clauses = top_level_pieces(head, [](std::string_view text, size_t at) {
    return word_at(text, at, "extends") || word_at(text, at, "implements");
  });
  for (auto clause : clauses) {
    std::string_view keyword = word_at(clause, 0, "extends") ? "extends" : "implements";
    if (!word_at(clause, 0, keyword)) continue;
    auto items = top_level_pieces(clause.substr(keyword.size()),
                                  [](std::string_view text, size_t at) { return text[at] == ','; });
    for (auto item : items) {
      std::string name = parent_name(strings::trim_front(item, ", \t"));
      if (!name.empty()) out.parents.push_back(std::move(name));
    }
  }
  return out;
}

// The head of the declaration whose keyword ends line `first` of `lines` at `rest`: the text up
// to the `{` of its body (or a `;`) at depth 0, over the lines that follow (their comments left
// out); the head read so far when no `{` comes within kMaxHeadLines lines.
Head head_of(const std::vector<std::string_view>& lines, size_t first, std::string_view rest) {
  Head head;
  int depth = 0;
  for (size_t i = first; i < lines.size() && i < first + kMaxHeadLines; ++i) {
    head.end = static_cast<int>(i + 1);
    std::string_view text = i == first ? rest : lines[i];
    for (size_t at = 0; at < text.size(); ++at) {
      char c = text[at];
      if (c == '/' && at + 1 < text.size() && text[at + 1] == '/') break;
      if ((c == '{' || c == ';') && depth == 0) return head;
      if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
      if ((c == '>' && (at == 0 || text[at - 1] != '=')) || c == ')' || c == ']' || c == '}')
        --depth;
      head.text += c;
    }
    head.text += ' ';
  }
  return head;
}

// The parents read from the source, those named through an import alias as the names imported,
// and no symbol of the name lists of imports and exports.
SymbolFix read_source(std::string_view text) {
  auto found = read_heritage(text);
  auto lists = import_list_lines(text);
  if (found.empty() && lists.empty()) return {};
  return [found = std::move(found), lists = std::move(lists),
          aliases = import_aliases(text)](std::vector<ctags::Symbol>& symbols) {
    drop_listed(symbols, lists);
    set_parents(symbols, found);
    dealias_parents(symbols, aliases, ".");
  };
}

// The parents named through an import alias.
SymbolFix read_aliases(std::string_view text) {
  Aliases aliases = import_aliases(text);
  if (aliases.empty()) return {};
  return [aliases = std::move(aliases)](std::vector<ctags::Symbol>& symbols) {
    dealias_parents(symbols, aliases, ".");
  };
}

}  // namespace

std::vector<Heritage> read_heritage(std::string_view text) {
  std::vector<Heritage> out;
  if (text.find("extends") == std::string_view::npos &&
      text.find("implements") == std::string_view::npos)
    return out;
  std::vector<std::string_view> lines = filetext::lines_of(text);
  std::vector<bool> code = codelines::code_lines(&SYNTAX, lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i < code.size() && !code[i]) continue;
    std::string_view rest;
    std::string_view kind = declared_kind(strings::trim_line(lines[i]), rest);
    if (kind.empty()) continue;
    Heritage h = read_head(static_cast<int>(i + 1), kind, head_of(lines, i, rest));
    if (!h.parents.empty()) out.push_back(std::move(h));
  }
  return out;
}

void set_parents(std::vector<ctags::Symbol>& symbols, const std::vector<Heritage>& declarations) {
  for (const auto& d : declarations)
    for (auto& s : symbols)
      if (d.line <= s.line && s.line <= d.head_end && s.kind == d.kind &&
          (d.name.empty() || s.name == d.name)) {
        s.inherits = d.parents;
        break;
      }
}

const SymbolRules SYMBOL_RULES{.read_source = read_source};
const SymbolRules JAVASCRIPT_SYMBOL_RULES{.read_source = read_aliases};

}  // namespace talmeq_ostrel::lang::typescript
