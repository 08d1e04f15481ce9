// Names in backticks made plain for ctags and put back from the source (backtick_names.hpp).

#include "talmeq_ostrel/lang/common/backtick_names.hpp"

#include <algorithm>
#include <optional>

#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::ctags {

namespace {

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// The positions of the opening and closing backtick of each name in backticks on one line.
std::vector<std::pair<size_t, size_t>> spans_of(std::string_view line) {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t open = line.find('`');
  while (open != std::string_view::npos) {
    size_t close = line.find('`', open + 1);
    if (close == std::string_view::npos) break;
    spans.emplace_back(open, close);
    open = line.find('`', close + 1);
  }
  return spans;
}

// The span [open, close] of `line` in plain form.
std::string plain_span(std::string_view line, std::pair<size_t, size_t> span) {
  std::string plain(line.substr(span.first, span.second - span.first + 1));
  for (char& c : plain)
    if (!tokens::identifier_byte(c)) c = '_';
  return plain;
}

std::string inner(std::string_view line, std::pair<size_t, size_t> span) {
  return std::string(line.substr(span.first + 1, span.second - span.first - 1));
}

// The name `tag` stands for on `line`: the name in backticks whose plain form it is, else, for
// a garbled name, the first name in backticks of the line (or ""); nullopt: keep the name.
std::optional<std::string> mended(const Tag& tag, std::string_view path, std::string_view line) {
  auto spans = spans_of(line);
  for (auto span : spans)
    if (tag.name == plain_span(line, span)) return inner(line, span);
  if (!garbled(tag, path)) return std::nullopt;
  if (spans.empty()) return "";
  std::string name = inner(line, spans.front());
  return has_control_character(name) ? "" : name;
}

}  // namespace

std::string plain_backticks(std::string_view text) {
  std::string out(text);
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string_view line = std::string_view(out).substr(start, end - start);
    for (auto span : spans_of(line)) {
      std::string plain = plain_span(line, span);
      out.replace(start + span.first, plain.size(), plain);
    }
    start = end + 1;
  }
  return out;
}

bool garbled(const Tag& tag, std::string_view path) {
  const std::string& name = tag.name;
  return name.empty() || has_control_character(name) || name == path || name == tag.path ||
         (name.starts_with("./") && std::string_view(name).substr(2) == path);
}

void mend_names(std::vector<Tag>& tags, std::string_view path, std::string_view text) {
  std::vector<std::string_view> lines = filetext::lines_of(text);
  for (auto& tag : tags) {
    bool on_a_line = tag.line && *tag.line >= 1 && static_cast<size_t>(*tag.line) <= lines.size();
    if (!on_a_line) {
      if (garbled(tag, path)) tag.name.clear();
      continue;
    }
    if (auto name = mended(tag, path, lines[*tag.line - 1])) tag.name = std::move(*name);
  }
}

}  // namespace talmeq_ostrel::ctags
