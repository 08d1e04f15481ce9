// The script blocks of single-file components (grammar.hpp).

#include "talmeq_ostrel/lang/sfc/grammar.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "talmeq_ostrel/lang/typescript/grammar.hpp"

namespace talmeq_ostrel::lang::sfc {

namespace {

// The value of the attribute `name` in the opening tag `tag` ("" when it has none).
std::string_view attribute(std::string_view tag, std::string_view name) {
  // Each occurrence of `name` is a candidate. It counts only after white space and when `=`
  // follows, with blanks allowed between, so `language="x"` and `data-lang=` are both skipped.
  for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    bool starts_word = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
    std::size_t eq = at + name.size();
    while (eq < tag.size() && tag[eq] == ' ') ++eq;
    if (!starts_word || eq >= tag.size() || tag[eq] != '=') continue;
    std::size_t value = eq + 1;
    while (value < tag.size() && tag[value] == ' ') ++value;
    // An attribute that ends right after its `=` has an empty value.
    if (value >= tag.size()) return "";
    char quote = tag[value];
    if (quote == '"' || quote == '\'') {
      std::size_t close = tag.find(quote, value + 1);
      // A quoted value runs to its matching quote, or to the end of the tag when that quote never
      // closes: `lang='tsx'` gives tsx.
      return tag.substr(value + 1, close == std::string_view::npos ? close : close - value - 1);
    }
    // An unquoted value ends at a blank, `>` or `/`, or else at the end of the tag: `lang=jsx`
    // gives jsx.
    std::size_t end = tag.find_first_of(" \t\r\n>/", value);
    return tag.substr(value, end == std::string_view::npos ? end : end - value);
  }
  return "";
}

// The grammar of a block whose `lang` is `lang`; nullptr for a language it is not written in.
const Grammar* grammar_of(std::string_view lang) {
  // A block with no `lang`, or any spelling of JavaScript or TypeScript, is read with TypeScript's
  // grammar.
  if (lang.empty() || lang == "ts" || lang == "typescript" || lang == "js" || lang == "javascript")
    return &typescript::TYPESCRIPT_GRAMMAR;
  if (lang == "tsx" || lang == "jsx") return &typescript::TSX_GRAMMAR;
  // A null grammar makes script_blocks leave the block out.
  return nullptr;
}

// The end of the opening tag that begins at `at` (the offset of its '>'), skipping quoted values.
std::size_t tag_end(std::string_view text, std::size_t at) {
  // An open quote is tracked so that a `>` inside a value, as in `data-x="a>b"`, does not end the
  // tag. The result is npos when the tag never closes.
  char quote = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (quote) {
      if (text[i] == quote) quote = 0;
    } else if (text[i] == '"' || text[i] == '\'') {
      quote = text[i];
    } else if (text[i] == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Vue's own directives, which no variable of the script stands for.
constexpr std::array<std::string_view, 16> kBuiltInDirectives{
    "bind", "cloak", "else", "else-if", "for", "html", "if",   "is",
    "memo", "model", "once", "on",      "pre", "show", "slot", "text"};

// A directive name is made of lowercase letters, digits and `-`. Any other byte ends it, such as
// `:` in `v-focus2:arg`.
bool directive_byte(char c) {
  return std::islower(static_cast<unsigned char>(c)) ||
         std::isdigit(static_cast<unsigned char>(c)) || c == '-';
}

}  // namespace

std::vector<std::string> directive_uses(std::string_view text) {
  std::vector<std::string> out;
  // The search resumes past each "v-", so every occurrence in the text is tried in order.
  for (std::size_t at = text.find("v-"); at != std::string_view::npos;
       at = text.find("v-", at + 2)) {
    // An attribute: after white space, its name running to `=`, `:`, `.`, white space or `>`.
    if (at == 0 || !std::isspace(static_cast<unsigned char>(text[at - 1]))) continue;
    std::size_t end = at + 2;
    while (end < text.size() && directive_byte(text[end])) ++end;
    std::string_view name = text.substr(at + 2, end - at - 2);
    // The name must start with a lowercase letter and must not end in `-`, so `v-trail-` names
    // nothing.
    if (name.empty() || !std::islower(static_cast<unsigned char>(name[0])) || name.back() == '-')
      continue;
    // After the name there must be white space, one of `=:.>/`, or the end of the text.
    // `v-focus_x` stops at `_` and is skipped.
    if (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
        std::string_view("=:.>/").find(text[end]) == std::string_view::npos)
      continue;
    // Built-ins are matched on the name alone, so `v-on:click` (name "on") and `v-else-if` are
    // dropped.
    if (std::find(kBuiltInDirectives.begin(), kBuiltInDirectives.end(), name) !=
        kBuiltInDirectives.end())
      continue;
    // Each letter that starts the name or follows a `-` is uppercased, and every `-` is dropped:
    // `auto-focus` becomes "v" + "Auto" + "Focus" = vAutoFocus.
    std::string variable = "v";
    bool upper = true;
    for (char c : name) {
      if (c == '-') {
        upper = true;
        continue;
      }
      variable += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
    out.push_back(std::move(variable));
  }
  return out;
}

std::vector<GrammarBlock> script_blocks(std::string_view text) {
  std::vector<GrammarBlock> blocks;
  std::size_t at = 0;
  while (at < text.size()) {
    // Before each script tag, the nearest comment is checked. When `<!--` comes first, the scan
    // jumps past its `-->`, and a comment that never closes ends the scan.
    std::size_t open = text.find("<script", at);
    std::size_t comment = text.find("<!--", at);
    // With no further `<script`, the scan stops; a comment that comes after the last script tag is
    // never looked at.
    if (open == std::string_view::npos) break;
    if (comment < open) {
      std::size_t close = text.find("-->", comment + 4);
      if (close == std::string_view::npos) break;
      at = close + 3;
      continue;
    }
    // The 7 bytes of "<script" must be followed by white space or `>`. Otherwise, as in
    // `<scripts>`, the scan resumes just after them.
    std::size_t after = open + 7;
    if (after >= text.size() ||
        !(std::isspace(static_cast<unsigned char>(text[after])) || text[after] == '>')) {
      at = after;
      continue;
    }
    // An opening tag that never closes ends the scan.
    std::size_t end = tag_end(text, after);
    if (end == std::string_view::npos) break;
    std::size_t close = text.find("</script", end + 1);
    if (close == std::string_view::npos) close = text.size();
    // The `lang` attribute is looked up in the opening tag without its `>`. The block's offsets
    // run from just after `>` to `</script` and are offsets in the whole file, so its lines keep
    // the file's numbering.
    if (const Grammar* grammar = grammar_of(attribute(text.substr(open, end - open), "lang")))
      blocks.push_back({grammar, end + 1, close});
    // The next search starts at the closing tag, so a `<script` inside this block's text is never
    // taken as a new block.
    at = close;
  }
  return blocks;
}

const Grammar GRAMMAR{.blocks = script_blocks, .file_symbol_kind = "component"};

}  // namespace talmeq_ostrel::lang::sfc
