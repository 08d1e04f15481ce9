#pragma once
// The framed plain-text blocks through which the engine instructs the AI agent: a stage prompt, a
// report chunk, a completion notice, an error and an inline template. The agent parses these
// blocks, so every character is fixed. Lengths and cuts count Unicode code points.
//
// Each operation writes one whole block to `out` (standard output by default) and flushes it
// once, when the block is complete; a stream that buffers (standard output into a pipe or file)
// passes it on in one piece. Nothing goes to standard error.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovet/base/value.hpp"

namespace plovet::core::emit {

using plovet::base::Value;

// The top and bottom frame lines: "+", 66 "-", "+" (68 characters).
inline constexpr std::string_view BOX_TOP =
    "+------------------------------------------------------------------+";
inline constexpr std::string_view BOX_BOTTOM = BOX_TOP;
// The side border.
inline constexpr std::string_view BOX_SIDE = "|";

// One line of text between the side borders: "| ", `text` padded with blanks on the right to
// `width` code points (never cut), " |". The text is not inspected: a line feed in it stays.
std::string _format_box_line(std::string_view text, std::size_t width = 64);

// `content` broken into lines for the box. The content is split at every line feed (empty pieces
// kept). Kept verbatim, even when wider than `width` (they then run past the frame's right edge):
// a piece of at most `width` code points, every line of a fenced code block (from a line that
// begins with "```" or "~~~" after its indent to the next such line, both included), a command
// line (beginning with the program's name and a blank, or "$ ", after its indent) and a table row
// (beginning with "|"). Any other piece is split at single blanks into words, an inline code span
// (`...`) counting as one word, which are joined greedily into lines of at most `width` code points
// (a longer word stands alone, uncut). The first line keeps the piece's indent; the following ones
// hang under the text of its list item ("- ", "* ", "+ ", "1. ", "1) "), or keep the indent when it
// is no list item; an indent of more than half the width is dropped. No line holds a line feed;
// the list may be empty.
std::vector<std::string> _wrap_content(std::string_view content, std::size_t width = 64);

// One line `line` of _wrap_content as the blocks write their wrapped text (content, summary,
// message, details), with `prefix` in front of it: _format_box_line of `prefix` + `line`, but for
// a table row ("|" after its indent) and a line wider than the box (kept whole: a command line, a
// line of a code block, a long word), which become "| " + `prefix` + `line` with no bar after
// them, so that a copy of the line never takes the frame's bar along.
std::string _format_text_line(std::string_view line, std::string_view prefix = "");

// What the template block shows in its heading and NEXT line.
struct StageInfo {
  std::int64_t num = 0;
  std::int64_t total = 0;
  std::string title;
  std::string next_cmd;
};

// Optional parts of a STAGE block. A text or map counts as given only when present and not empty.
// `context` is shown only when it is a non-empty dictionary.
struct StageOptions {
  std::optional<std::string> next_cmd;
  std::optional<std::string> alt_cmd;
  Value context = nullptr;
};

// Optional parts of a REPORT CHUNK block; `line_range` is (minimum, maximum) lines.
struct ChunkOptions {
  std::optional<std::string> file_path;
  std::string mode = "CREATE";
  std::pair<std::int64_t, std::int64_t> line_range{1, 50};
  std::optional<std::string> next_cmd;
};

// Parts of a COMPLETE block.
struct CompleteOptions {
  std::string title = "Workflow Complete";
  std::string summary;
  std::vector<std::string> next_steps;
  std::vector<std::string> artifacts;
};

// Optional parts of an ERROR block.
struct ErrorOptions {
  std::optional<std::string> recovery_cmd;
  std::optional<std::string> details;
};

// Writes a STAGE block: heading "STAGE: n/t - title", the wrapped content, the context entries
// when given (one line each: a value of several lines has them joined by "; "; an entry wider
// than the box stands open on the right as _format_text_line has it), and the NEXT line
// ("NEXT: Workflow stage complete" without a next command). Throws plovet::base::OSError when
// writing to `out` fails.
void emit_stage(std::int64_t stage_num, std::int64_t total_stages, std::string_view title,
                std::string_view content, const StageOptions& options = {},
                std::ostream& out = std::cout);

// Writes a REPORT CHUNK block: heading, line budget, wrapped content, the file section when a file
// path is given, and the NEXT line ("NEXT: Chunk complete" without a next command).
// Throws plovet::base::OSError when writing to `out` fails.
void emit_chunk(std::int64_t chunk_num, std::int64_t total_chunks, std::string_view title,
                std::string_view content, const ChunkOptions& options = {},
                std::ostream& out = std::cout);

// Writes a COMPLETE block: heading, the wrapped summary (always), then the artifacts and the next
// steps when given. Throws plovet::base::OSError when writing to `out` fails.
void emit_complete(const CompleteOptions& options = {}, std::ostream& out = std::cout);

// Writes an ERROR block: heading "ERROR: type", the wrapped message, the details when given and
// the RECOVERY line when a recovery command is given. Only writes; the caller decides what
// follows. Throws plovet::base::OSError when writing to `out` fails.
void emit_error(std::string_view error_type, std::string_view message,
                const ErrorOptions& options = {}, std::ostream& out = std::cout);

// Writes a template block: heading from `stage_info`, the file to create, the template lines cut
// to 64 code points between two rules of 60 "=", the values of `context` (a dictionary; anything
// else shows no values) cut to 50 code points, and the NEXT line. Throws plovet::base::OSError
// when writing to `out` fails.
void emit_template(const StageInfo& stage_info, std::string_view template_content,
                   const Value& context, std::string_view output_file,
                   std::ostream& out = std::cout);

}  // namespace plovet::core::emit
