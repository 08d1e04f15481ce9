#pragma once
// Which text of a source file is code, for the line-based readers of imports and routes: a
// statement inside a comment, a docstring or a string is none.

#include <string_view>
#include <vector>

namespace talmeq_ostrel::codelines {

// For each of `lines` (a file of `language`, the language table's name), whether it holds code:
// false for a line that begins inside a block comment or a string running over several lines
// (Python's triple quotes, JavaScript's and Go's backticks, Java's and Kotlin's text blocks,
// /* */ comments) and for a line that starts with a line comment. Languages without such rules
// here (not Python, JavaScript, TypeScript, Java, Kotlin, C# or Go) are all code.
std::vector<bool> code_lines(std::string_view language, const std::vector<std::string_view>& lines);

// Whether byte `at` of `line` (a line that begins in code) is outside every string literal and
// comment of that line.
bool is_code_at(std::string_view language, std::string_view line, size_t at);

}  // namespace talmeq_ostrel::codelines
