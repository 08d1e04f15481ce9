#pragma once
// Text helpers of the line-based readers: trimming, string literals, the arguments of a call
// that may run over several lines, dotted names.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::calltext {

using Lines = std::vector<std::string_view>;

// The string literal that starts at `pos` once spaces are skipped ('...', "...", `...`, with an
// optional r/b/u/f/@ prefix): its content, `pos` moved past it; nullopt when there is none.
std::optional<std::string> literal_at(std::string_view s, size_t& pos);

// Every string literal of `s`, in order.
std::vector<std::string> literals(std::string_view s);

// The argument text of the call whose "(" is at byte `open` of line `i`: up to the matching ")"
// (strings skipped), over at most MAX_CALL_LINES lines joined by spaces; what there is when no
// ")" closes it. `last_line`, when given, receives the line the call ends on.
inline constexpr size_t MAX_CALL_LINES = 12;
std::string call_args(const Lines& lines, size_t i, size_t open, size_t* last_line = nullptr);

// The top-level comma-separated parts of an argument text, trimmed.
std::vector<std::string> split_args(std::string_view args);

// `s` trimmed when it is a (dotted) identifier such as "views.user_list", else "".
std::string dotted_name(std::string_view s);

}  // namespace talmeq_ostrel::calltext
