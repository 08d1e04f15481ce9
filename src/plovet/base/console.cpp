#include "plovet/base/console.hpp"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <vector>

namespace plovet::base {

namespace {

struct StyleWord {
  std::string_view word;
  int sgr_code;
};

constexpr StyleWord kStyleWords[] = {
    {"bold", 1}, {"dim", 2}, {"red", 31}, {"green", 32}, {"yellow", 33}, {"cyan", 36},
};

constexpr std::string_view kReset = "\x1b[0m";

// The SGR code of one style word; nullopt when the word is not a style.
std::optional<int> word_code(std::string_view word) {
  for (const auto& style : kStyleWords) {
    if (style.word == word) return style.sgr_code;
  }
  return std::nullopt;
}

// The SGR codes of a tag's content ("bold cyan" -> {1, 36}); nullopt unless the content is one or
// more style words separated by single blanks.
std::optional<std::vector<int>> style_codes(std::string_view content) {
  std::vector<int> codes;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = content.find(' ', start);
    const std::string_view word = content.substr(
        start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
    const auto code = word_code(word);
    if (!code) return std::nullopt;
    codes.push_back(*code);
    if (blank == std::string_view::npos) return codes;
    start = blank + 1;
  }
}

struct OpenStyle {
  std::string_view name;
  std::vector<int> codes;
};

// One SGR escape sequence that switches on `codes`.
std::string sgr(const std::vector<int>& codes) {
  std::string seq = "\x1b[";
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (i > 0) seq += ';';
    seq += std::to_string(codes[i]);
  }
  seq += 'm';
  return seq;
}

// Reads the bracket content `content` as a style tag or closer and applies it to `open` (and to
// `out` when `color`). Returns false, changing nothing, when it is neither: the caller then prints
// the bracket as text.
bool apply_tag(std::string_view content, std::vector<OpenStyle>& open, bool color,
               std::string& out) {
  if (!content.empty() && content.front() == '/') {
    const std::string_view name = content.substr(1);
    if (open.empty()) return false;
    auto match = open.end() - 1;
    if (!name.empty()) {
      if (!style_codes(name)) return false;
      while (match->name != name) {
        if (match == open.begin()) return false;
        --match;
      }
    }
    open.erase(match);
    if (color) {
      out += kReset;
      std::vector<int> remaining;
      for (const auto& style : open)
        remaining.insert(remaining.end(), style.codes.begin(), style.codes.end());
      if (!remaining.empty()) out += sgr(remaining);
    }
    return true;
  }
  auto codes = style_codes(content);
  if (!codes) return false;
  if (color) out += sgr(*codes);
  open.push_back({content, std::move(*codes)});
  return true;
}

}  // namespace

bool auto_color(bool to_terminal, const char* no_color_value) {
  const bool no_color = no_color_value != nullptr && no_color_value[0] != '\0';
  return to_terminal && !no_color;
}

std::string render_markup(std::string_view markup, bool color) {
  std::string out;
  out.reserve(markup.size());
  std::vector<OpenStyle> open;
  std::size_t i = 0;
  while (i < markup.size()) {
    const char c = markup[i];
    if (c == '\\' && i + 1 < markup.size() && (markup[i + 1] == '[' || markup[i + 1] == '\\')) {
      out += markup[i + 1];
      i += 2;
      continue;
    }
    if (c == '[') {
      const std::size_t close = markup.find(']', i + 1);
      if (close != std::string_view::npos &&
          apply_tag(markup.substr(i + 1, close - i - 1), open, color, out)) {
        i = close + 1;
        continue;
      }
    }
    out += c;
    ++i;
  }
  if (color && !open.empty()) out += kReset;
  return out;
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\' || c == '[') out += '\\';
    out += c;
  }
  return out;
}

Console::Console(std::ostream& out, std::optional<bool> color)
    : out_(&out),
      color_(color.value_or(&out == &std::cout &&
                            auto_color(::isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR")))) {}

Console::Console() : Console(std::cout) {}

void Console::print(std::string_view markup, std::string_view end) {
  *out_ << render_markup(markup, color_) << end;
  out_->flush();
}

}  // namespace plovet::base
