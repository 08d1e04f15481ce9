// The blocks of an Elixir file (blocks.hpp).

#include "talmeq_ostrel/lang/elixir/blocks.hpp"

#include <cctype>
#include <optional>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/elixir/syntax.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/calltext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang::elixir {

namespace {

// A name starts with a letter or underscore, never a digit.
bool starts_name(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

// joined("A", "B") gives "A.B", and an empty outer gives the name alone.
std::string joined(std::string_view outer, std::string_view name) {
  return outer.empty() ? std::string(name) : std::string(outer) + "." + std::string(name);
}

// A block's head as the line that opens it writes it, before its module is known.
struct Head {
  BlockKind kind = BlockKind::module;
  std::string name;
  std::string parent_written;  // the protocol of a `defimpl`
  std::string for_written;     // the type of a `defimpl` ("" when it is the enclosing module)
  // Set only for a `defimpl` head, whose block name is built from its protocol and type rather
  // than `name`.
  bool implementation = false;
};

// "defimpl Enumerable, for: MyList" gives the protocol "Enumerable" and the type "MyList". Without
// "for:" the type stays empty, and a protocol that is not a module name gives no head.
std::optional<Head> defimpl_head(std::string_view rest) {
  std::string_view protocol = module_name_at(rest);
  if (protocol.empty()) return std::nullopt;
  Head head{
      .kind = BlockKind::module, .parent_written = std::string(protocol), .implementation = true};
  if (size_t f = rest.find("for:"); f != std::string_view::npos)
    head.for_written = module_name_at(strings::trim_front(rest.substr(f + 4)));
  return head;
}

// The head `line` (trimmed) starts, nullopt when it starts none.
std::optional<Head> head_of(std::string_view line) {
  // The keyword must start the line as a whole word, and the rest is returned with leading blanks
  // trimmed.
  auto after = [&](std::string_view word) -> std::optional<std::string_view> {
    if (!starts_word(line, word)) return std::nullopt;
    return strings::trim_front(line.substr(word.size()));
  };
  if (auto rest = after("defmodule"))
    if (auto name = module_name_at(*rest); !name.empty())
      return Head{.kind = BlockKind::module, .name = std::string(name)};
  if (auto rest = after("defprotocol"))
    if (auto name = module_name_at(*rest); !name.empty())
      return Head{.kind = BlockKind::protocol, .name = std::string(name)};
  if (auto rest = after("defimpl")) return defimpl_head(*rest);
  // Function names use is_name_char, so "valid?" and "save!" stay whole, and a keyword with no
  // name after it opens no head.
  for (std::string_view word : {"def", "defp", "defmacro", "defmacrop"})
    if (auto rest = after(word)) {
      size_t n = 0;
      while (n < rest->size() && is_name_char((*rest)[n])) ++n;
      if (n > 0) return Head{.kind = BlockKind::def, .name = std::string(rest->substr(0, n))};
    }
  // A test block is named by the literal that follows `test`.
  if (auto rest = after("test")) {
    size_t pos = 0;
    if (auto name = calltext::literal_at(*rest, pos))
      return Head{.kind = BlockKind::test, .name = *name};
  }
  return std::nullopt;
}

// The module a `use X` or `@behaviour X` line names, as written; "" when it names none.
std::string_view declared_parent(std::string_view line) {
  for (std::string_view word : {"use", "@behaviour"})
    if (starts_word(line, word))
      return module_name_at(strings::trim_front(line.substr(word.size())));
  return "";
}

// Builds the blocks line by line: `open` holds, for each block open, the index of its record in
// `out` or -1 for a block that defines nothing.
class Reader {
 public:
  // A head stays pending until the next block opener on this or a later line consumes or discards
  // it.
  void line(std::string_view code, int n) {
    std::string_view trimmed = strings::trim(code);
    if (auto head = head_of(trimmed)) {
      pending_ = std::move(*head);
      pending_line_ = n;
    }
    // Only a declaration right in a module's body is the module's own: one inside a function
    // (a `quote` that hands `use Phoenix.LiveView` to the modules that call it) is not.
    if (auto parent = declared_parent(trimmed); !parent.empty() && in_module_body())
      out_[open_.back()].parents.push_back(full_name(parent, out_[open_.back()].name));
    for (const BlockMark& mark : block_marks(code)) {
      if (mark.opens) {
        // A block is recorded only for a pending head whose opener is "do". A "fn", or a "do" with
        // no head, pushes -1 so that its "end" still pops the right entry. The check reads the
        // original line at the mark's offset, which works because plain_line keeps every offset.
        open_.push_back(pending_ && code.substr(mark.at, 2) == "do" ? record(n) : -1);
        pending_.reset();
      } else if (!open_.empty()) {
        if (open_.back() >= 0) out_[open_.back()].end_line = n;
        open_.pop_back();
        pending_.reset();
      }
    }
    // A one-line definition (`def f(x), do: x`) opens no block.
    if (pending_ && trimmed.find("do:") != std::string_view::npos) pending_.reset();
  }

  // Blocks still open at the end of the text end on the last line. `out_` is moved out, so a
  // Reader is finished once.
  std::vector<Block> finish(int last_line) {
    for (int i : open_)
      if (i >= 0) out_[i].end_line = last_line;
    return std::move(out_);
  }

 private:
  // The innermost open block must be a recorded module or protocol, so lines inside a def, test or
  // fn never count as the module's own.
  bool in_module_body() const {
    if (open_.empty() || open_.back() < 0) return false;
    BlockKind kind = out_[open_.back()].kind;
    return kind == BlockKind::module || kind == BlockKind::protocol;
  }

  const Block* innermost_module() const {
    int i = open_module_index();
    return i >= 0 ? &out_[i] : nullptr;
  }
  // The search runs innermost first and skips -1 entries, defs and tests, so a def inside a fn
  // inside a module still finds the module.
  int open_module_index() const {
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
      if (*it >= 0 && out_[*it].kind != BlockKind::def && out_[*it].kind != BlockKind::test)
        return *it;
    return -1;
  }

  // The block's parent is the innermost open module's name. end_line starts at the opening line
  // until its "end" is read.
  int record(int n) {
    Head head = std::move(*pending_);
    const Block* outer = innermost_module();
    std::string outer_name = outer ? outer->name : "";
    Block block{.kind = head.kind, .parent = outer_name, .line = pending_line_, .end_line = n};
    if (head.implementation) {
      std::string protocol = full_name(head.parent_written, outer_name);
      std::string type =
          head.for_written.empty() ? outer_name : full_name(head.for_written, outer_name);
      // `defimpl Enumerable, for: List` inside module A gives "Enumerable.List" with parent
      // "Enumerable". Without "for:", the type is A, giving "Enumerable.A".
      block.name = joined(protocol, type);
      block.parents.push_back(protocol);
    } else if (head.kind == BlockKind::def || head.kind == BlockKind::test) {
      block.name = head.name;
    } else {
      // A nested `defmodule B` inside A gives "A.B", and `defmodule __MODULE__.C` gives "A.C"
      // through full_name.
      block.name = head.name.starts_with("__MODULE__") ? full_name(head.name, outer_name)
                                                       : joined(outer_name, head.name);
    }
    out_.push_back(std::move(block));
    return static_cast<int>(out_.size()) - 1;
  }

  std::vector<Block> out_;
  std::vector<int> open_;
  std::optional<Head> pending_;
  int pending_line_ = 0;
};

}  // namespace

// A dot is taken only before an uppercase letter, so "Foo.Bar.baz()" gives "Foo.Bar". Names must
// start uppercase, except "__MODULE__..." forms, and "foo" gives "".
std::string_view module_name_at(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '_' ||
                          (s[n] == '.' && n + 1 < s.size() && std::isupper(s[n + 1]))))
    ++n;
  std::string_view name = s.substr(0, n);
  if (name.starts_with("__MODULE__")) return name;
  return name.empty() || !std::isupper(static_cast<unsigned char>(name.front())) ? "" : name;
}

// "__MODULE__.Sub" inside "A.B" gives "A.B.Sub". Any other name is taken as written, never joined
// with the outer module.
std::string full_name(std::string_view written, std::string_view outer) {
  if (written.starts_with("__MODULE__"))
    return std::string(outer) + std::string(written.substr(10));
  return std::string(written);
}

namespace {

// Any other delimiter, such as '/' or '|', closes with itself.
char closing_of(char open) {
  switch (open) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case '<': return '>';
    default: return open;
  }
}

// The end of the string that opens at `at` (the byte after its closing quote).
size_t past_string(std::string_view line, size_t at) {
  char quote = line[at];
  size_t i = at + 1;
  while (i < line.size() && line[i] != quote) i += line[i] == '\\' ? 2 : 1;
  return std::min(i + 1, line.size());
}

}  // namespace

// The returned line keeps the input's length, so offsets found in it hold for the original.
// Strings are skipped but not blanked. Character literals and sigil contents are overwritten, so
// `?#` or `~r/do end/` cannot fake a comment or a block word.
std::string plain_line(std::string_view line) {
  std::string out(line);
  size_t i = 0;
  while (i < out.size()) {
    char c = out[i];
    if (c == '#') break;
    if (c == '"' || c == '\'') {
      i = past_string(out, i);
    } else if (c == '?' && (i == 0 || !is_name_char(out[i - 1])) && i + 1 < out.size()) {
      bool escaped = out[i + 1] == '\\' && i + 2 < out.size();
      out[i + 1] = '_';
      if (escaped) out[i + 2] = '_';
      i += escaped ? 3 : 2;
    } else if (c == '~' && i + 2 < out.size() &&
               std::isalpha(static_cast<unsigned char>(out[i + 1]))) {
      size_t open = i + 1;
      while (open < out.size() && std::isalpha(static_cast<unsigned char>(out[open]))) ++open;
      // Letters after '~' with no known delimiter are skipped as plain text.
      if (open >= out.size() ||
          std::string_view("/|([{<").find(out[open]) == std::string_view::npos) {
        i = open;
        continue;
      }
      char close = closing_of(out[open]);
      size_t j = open + 1;
      int depth = 0;  // of the braces of an interpolation (`#{f(x)}`), whose ")" ends nothing
      while (j < out.size() && (out[j] != close || depth > 0)) {
        if (out[j] == '#' && j + 1 < out.size() && out[j + 1] == '{') ++depth;
        if (out[j] == '}' && depth > 0) --depth;
        // An escaped character is blanked together with its backslash, so `\/` does not close the
        // sigil.
        if (out[j] == '\\' && j + 1 < out.size()) out[j++] = ' ';
        out[j++] = ' ';
      }
      // Scanning resumes past the closing delimiter, or past the end when none was found.
      i = j + 1;
    } else {
      ++i;
    }
  }
  return out;
}

// '?' and '!' are part of Elixir function names.
bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '?' || c == '!';
}

// Each whole word "do", "fn" or "end" in code is one mark, and "end" is the only word that closes.
std::vector<BlockMark> block_marks(std::string_view text) {
  std::string plain = plain_line(text);
  std::string_view line = plain;
  std::vector<BlockMark> out;
  size_t i = 0;
  while (i < line.size()) {
    if (!starts_name(line[i])) {
      if (line[i] == '#' && codelines::is_code_at(&SYNTAX, line, i)) break;
      ++i;
      continue;
    }
    size_t start = i;
    while (i < line.size() && is_name_char(line[i])) ++i;
    std::string_view word = line.substr(start, i - start);
    // The scan has already passed the whole word, so "endpoint" or "fnord" never match.
    if (word != "do" && word != "fn" && word != "end") continue;
    char before = start > 0 ? line[start - 1] : ' ';
    char after = i < line.size() ? line[i] : ' ';
    // This skips keyword and atom forms such as `do:`, `:end` and `@do`, and a field access such
    // as `.end`.
    if (before == ':' || before == '.' || before == '@' || after == ':') continue;
    if (!codelines::is_code_at(&SYNTAX, line, start)) continue;
    out.push_back({word != "end", start});
  }
  return out;
}

// Only lines that codelines marks as code reach the reader, numbered from 1.
std::vector<Block> read_blocks(std::string_view text) {
  std::vector<std::string_view> lines = filetext::lines_of(text);
  std::vector<bool> code = codelines::code_lines(&SYNTAX, lines);
  Reader reader;
  for (size_t i = 0; i < lines.size(); ++i)
    if (code[i]) reader.line(lines[i], static_cast<int>(i) + 1);
  return reader.finish(static_cast<int>(lines.size()));
}

// The innermost module or protocol containing `line` is the one that starts latest. On equal
// starts, the later block in the list wins.
const Block* module_at(const std::vector<Block>& blocks, int line) {
  const Block* best = nullptr;
  for (const auto& b : blocks)
    if ((b.kind == BlockKind::module || b.kind == BlockKind::protocol) && b.line <= line &&
        line <= b.end_line && (!best || b.line >= best->line))
      best = &b;
  return best;
}

}  // namespace talmeq_ostrel::lang::elixir
