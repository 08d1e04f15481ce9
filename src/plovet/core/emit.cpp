#include "plovet/core/emit.hpp"

#include <cerrno>

#include "plovet/base/errors.hpp"
#include "plovet/base/unicode.hpp"

namespace plovet::core::emit {

namespace base = plovet::base;

namespace {

constexpr std::size_t kBoxWidth = 64;
constexpr std::size_t kTemplateLineCut = 64;
constexpr std::size_t kTemplateValueCut = 50;
const std::string kTemplateRule(60, '=');

bool is_given(const std::optional<std::string>& text) { return text && !text->empty(); }

bool is_given(const Value& map) { return map.is_object() && !map.empty(); }

// Writes the lines of one block, each as soon as it is formed.
class BlockWriter {
 public:
  explicit BlockWriter(std::ostream& out) : out_(out) {}

  // Writes `line` and a line feed and flushes; throws the OSError of the failed write.
  void raw(std::string_view line) {
    errno = 0;
    out_ << line << '\n';
    out_.flush();
    if (!out_) base::raise_os_error(errno != 0 ? errno : EIO);
  }

  void boxed(std::string_view text) { raw(_format_box_line(text)); }

  void empty() { boxed(""); }

  // `text` wrapped at the box width, each line boxed with `prefix` in front of it.
  void wrapped(std::string_view text, std::string_view prefix = "") {
    for (const std::string& line : _wrap_content(text)) boxed(std::string(prefix) + line);
  }

 private:
  std::ostream& out_;
};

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

std::vector<std::string> _wrap_content(std::string_view content, std::size_t width) {
  std::vector<std::string> lines;
  for (const std::string& piece : base::split(content, "\n")) {
    if (base::cp_length(piece) <= width) {
      lines.push_back(piece);
      continue;
    }
    std::string current;
    std::size_t current_length = 0;
    for (const std::string& word : base::split(piece, " ")) {
      std::size_t word_length = base::cp_length(word);
      if (current_length + word_length + 1 <= width) {
        current = base::trim(current + " " + word);
      } else {
        if (!current.empty()) lines.push_back(current);
        current = word;
      }
      current_length = base::cp_length(current);
    }
    if (!current.empty()) lines.push_back(current);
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
    for (const auto& [key, value] : options.context.items())
      block.boxed("  " + key + ": " + base::text_form(value));
  }
  block.empty();
  if (is_given(options.next_cmd)) {
    block.boxed("NEXT: " + *options.next_cmd);
    if (is_given(options.alt_cmd)) block.boxed("  OR: " + *options.alt_cmd);
  } else {
    block.boxed("NEXT: Workflow stage complete");
  }
  block.raw(BOX_BOTTOM);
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
  block.raw(BOX_BOTTOM);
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
  block.raw(BOX_BOTTOM);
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
  block.raw(BOX_BOTTOM);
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
  block.raw(BOX_BOTTOM);
}

}  // namespace plovet::core::emit
