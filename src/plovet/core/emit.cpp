#include "plovet/core/emit.hpp"

#include <algorithm>
#include <cerrno>

#include "plovet/base/errors.hpp"
#include "plovet/base/strings.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/layout.hpp"

namespace plovet::core::emit {

namespace base = plovet::base;

namespace {

constexpr std::size_t kBoxWidth = 64;
constexpr std::size_t kTemplateLineCut = 64;
constexpr std::size_t kTemplateValueCut = 50;
const std::string kTemplateRule(60, '=');

bool is_given(const std::optional<std::string>& text) { return text && !text->empty(); }

bool is_given(const Value& map) { return map.is_object() && !map.empty(); }

// Writes the lines of one block to the stream, which passes them on when the block ends.
class BlockWriter {
 public:
  explicit BlockWriter(std::ostream& out) : out_(out) {}

  // Writes `line` and a line feed; throws the OSError of a failed write.
  void raw(std::string_view line) {
    errno = 0;
    out_ << line << '\n';
    check();
  }

  // Writes the bottom line of the frame and flushes the block; throws the OSError of a failed
  // write. One write for the block rather than one for each of its lines, which cost a system
  // call each (and woke the reader of a pipe each time).
  void end() {
    raw(BOX_BOTTOM);
    errno = 0;
    out_.flush();
    check();
  }

  void boxed(std::string_view text) { raw(_format_box_line(text)); }

  void empty() { boxed(""); }

  // `text` wrapped at the box width, each line framed with `prefix` in front of it.
  void wrapped(std::string_view text, std::string_view prefix = "") {
    for (const std::string& line : _wrap_content(text)) raw(_format_text_line(line, prefix));
  }

 private:
  void check() {
    if (!out_) base::raise_os_error(errno != 0 ? errno : EIO);
  }

  std::ostream& out_;
};

// `piece` without its leading blanks, and how many there were.
std::pair<std::size_t, std::string_view> split_indent(std::string_view piece) {
  const std::size_t indent = std::min(piece.find_first_not_of(' '), piece.size());
  return {indent, piece.substr(indent)};
}

// Whether `piece` opens or closes a fenced code block ("```" or "~~~" after its indent).
bool is_fence(std::string_view piece) {
  const std::string_view text = split_indent(piece).second;
  return text.starts_with("```") || text.starts_with("~~~");
}

// Whether `piece` must stay on one line even when it is wider than the frame: a command line
// (the program's name or "$ " after the indent), which the agent copies whole, or a table row,
// whose layout the agent copies.
bool is_unbreakable(std::string_view piece) {
  const std::string_view text = split_indent(piece).second;
  return text.starts_with(std::string(layout::PROGRAM) + " ") || text.starts_with("$ ") ||
         text.starts_with("|");
}

// The width of the list marker that begins `text` with its blank ("- ", "* ", "+ ", "12. ",
// "3) "); 0 when it begins no list item.
std::size_t list_marker_width(std::string_view text) {
  if (text.size() >= 2 && (text[0] == '-' || text[0] == '*' || text[0] == '+') && text[1] == ' ')
    return 2;
  std::size_t digits = 0;
  while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits + 1 >= text.size()) return 0;
  const bool marker = (text[digits] == '.' || text[digits] == ')') && text[digits + 1] == ' ';
  return marker ? digits + 2 : 0;
}

// The words of `text` split at single blanks (empty words kept), with an inline code span
// (`...`) held together as one word: a command inside it is never broken.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  bool open_span = false;
  for (const std::string& word : base::split(text, " ")) {
    if (open_span)
      words.back() += " " + word;
    else
      words.push_back(word);
    if (std::count(word.begin(), word.end(), '`') % 2 == 1) open_span = !open_span;
  }
  return words;
}

// Appends to `lines` the lines of one piece wider than `width`, joined greedily from its words.
// The first line keeps the piece's indent; the following ones are indented under the text of its
// list item (or by the same indent when it is no list item). An indent of more than half the
// width is dropped.
void wrap_piece(std::string_view piece, std::size_t width, std::vector<std::string>& lines) {
  auto [indent, text] = split_indent(piece);
  std::size_t hang = indent + list_marker_width(text);
  if (text.empty() || hang > width / 2) {
    indent = 0;
    hang = 0;
    text = piece;
  }
  std::string current;
  std::size_t current_length = 0;
  bool first = true;
  const auto flush = [&, &indent = indent] {  // clang 14 cannot capture a structured binding
    if (current.empty()) return;
    lines.push_back(std::string(first ? indent : hang, ' ') + current);
    first = false;
  };
  for (const std::string& word : words_of(text)) {
    const std::size_t room = width - (first ? indent : hang);
    const std::size_t word_length = base::cp_length(word);
    if (current_length + word_length + 1 <= room) {
      current = base::trim(current + " " + word);
    } else {
      flush();
      current = word;
    }
    current_length = base::cp_length(current);
  }
  flush();
}

// A context value as it is listed: its text form, with the lines of a value of several lines
// joined by "; " (a command of several lines stays one command), so that each entry is one line.
std::string context_value_text(const Value& value) {
  return base::join(base::split(base::text_form(value), "\n"), "; ");
}

std::string heading(std::string_view label, std::int64_t num, std::int64_t total,
                    std::string_view title) {
  return std::string(label) + std::to_string(num) + "/" + std::to_string(total) + " - " +
         std::string(title);
}

}  // namespace

std::string _format_box_line(std::string_view text, std::size_t width) {
  std::string line(BOX_SIDE);
  line += ' ';
  line += text;
  std::size_t length = base::cp_length(text);
  if (length < width) line.append(width - length, ' ');
  line += ' ';
  line += BOX_SIDE;
  return line;
}

std::string _format_text_line(std::string_view line, std::string_view prefix) {
  // A table row, and a line that runs past the frame's right edge, stand open on the right:
  // whoever copies one never takes the frame's bar for a last cell or a part of a command.
  const bool table_row =
      line.substr(std::min(line.find_first_not_of(' '), line.size())).starts_with(BOX_SIDE);
  if (table_row || base::cp_length(line) > kBoxWidth)
    return std::string(BOX_SIDE) + " " + std::string(prefix) + std::string(line);
  return _format_box_line(std::string(prefix) + std::string(line));
}

std::vector<std::string> _wrap_content(std::string_view content, std::size_t width) {
  std::vector<std::string> lines;
  bool in_code_block = false;
  for (const std::string& piece : base::split(content, "\n")) {
    const bool fence = is_fence(piece);
    if (in_code_block || fence || base::cp_length(piece) <= width || is_unbreakable(piece))
      lines.push_back(piece);
    else
      wrap_piece(piece, width, lines);
    if (fence) in_code_block = !in_code_block;
  }
  return lines;
}

void emit_stage(std::int64_t stage_num, std::int64_t total_stages, std::string_view title,
                std::string_view content, const StageOptions& options, std::ostream& out) {
  BlockWriter block(out);
  block.raw(BOX_TOP);
  block.boxed(heading("STAGE: ", stage_num, total_stages, title));
  block.empty();
  block.wrapped(content);
  if (is_given(options.context)) {
    block.empty();
    block.boxed("Context:");
    // An entry is prompt content, such as the scope command: one that runs past the frame's
    // right edge stands open on the right like the command lines of the prompt text.
    for (const auto& [key, value] : options.context.items())
      block.raw(_format_text_line("  " + key + ": " + context_value_text(value)));
  }
  block.empty();
  if (is_given(options.next_cmd)) {
    block.boxed("NEXT: " + *options.next_cmd);
    if (is_given(options.alt_cmd)) block.boxed("  OR: " + *options.alt_cmd);
  } else {
    block.boxed("NEXT: Workflow stage complete");
  }
  block.end();
}

void emit_chunk(std::int64_t chunk_num, std::int64_t total_chunks, std::string_view title,
                std::string_view content, const ChunkOptions& options, std::ostream& out) {
  const auto [min_lines, max_lines] = options.line_range;
  BlockWriter block(out);
  block.raw(BOX_TOP);
  block.boxed(heading("REPORT CHUNK: ", chunk_num, total_chunks, title));
  block.empty();
  block.boxed("Generate ONLY this section (" + std::to_string(min_lines) + "-" +
              std::to_string(max_lines) + " lines).");
  block.empty();
  block.wrapped(content);
  block.empty();
  if (is_given(options.file_path)) {
    block.boxed("Write to: " + *options.file_path);
    block.boxed("Mode: " + options.mode);
    block.empty();
  }
  block.boxed(is_given(options.next_cmd) ? "NEXT: " + *options.next_cmd
                                         : std::string("NEXT: Chunk complete"));
  block.end();
}

void emit_complete(const CompleteOptions& options, std::ostream& out) {
  BlockWriter block(out);
  block.raw(BOX_TOP);
  block.boxed("COMPLETE: " + options.title);
  block.empty();
  block.wrapped(options.summary);
  if (!options.artifacts.empty()) {
    block.empty();
    block.boxed("Generated artifacts:");
    for (const std::string& artifact : options.artifacts) block.boxed("  - " + artifact);
  }
  if (!options.next_steps.empty()) {
    block.empty();
    block.boxed("Next steps:");
    for (const std::string& step : options.next_steps) block.boxed("  - " + step);
  }
  block.end();
}

void emit_error(std::string_view error_type, std::string_view message, const ErrorOptions& options,
                std::ostream& out) {
  BlockWriter block(out);
  block.raw(BOX_TOP);
  block.boxed("ERROR: " + std::string(error_type));
  block.empty();
  block.wrapped(message);
  if (is_given(options.details)) {
    block.empty();
    block.boxed("Details:");
    // The indent is added after wrapping, so a full-width details line reaches past the frame.
    block.wrapped(*options.details, "  ");
  }
  if (is_given(options.recovery_cmd)) {
    block.empty();
    block.boxed("RECOVERY: " + *options.recovery_cmd);
  }
  block.end();
}

void emit_template(const StageInfo& stage_info, std::string_view template_content,
                   const Value& context, std::string_view output_file, std::ostream& out) {
  BlockWriter block(out);
  block.raw(BOX_TOP);
  block.boxed(heading("STAGE: ", stage_info.num, stage_info.total, stage_info.title));
  block.empty();
  block.boxed("Create file: " + std::string(output_file));
  block.empty();
  block.boxed("Use this template:");
  block.boxed(kTemplateRule);
  for (const std::string& line : base::split(template_content, "\n"))
    block.boxed(base::cp_cut(line, kTemplateLineCut));
  block.boxed(kTemplateRule);
  block.empty();
  block.boxed("Fill with:");
  if (context.is_object()) {
    for (const auto& [key, value] : context.items())
      block.boxed("  " + key + ": " + base::cp_cut(base::text_form(value), kTemplateValueCut));
  }
  block.empty();
  block.boxed("NEXT: " + stage_info.next_cmd);
  block.end();
}

}  // namespace plovet::core::emit
