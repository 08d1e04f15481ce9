#pragma once
// Text helpers of the route finders (routes.hpp): lines, string literals, call arguments.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/model/routes.hpp"

namespace talmeq_ostrel::routes::text {

using Lines = std::vector<std::string_view>;

inline constexpr const char* ANONYMOUS = "<anonymous>";

// The string literal that starts at `pos` once spaces are skipped ('...', "...", `...`, with an
// optional r/b/u/f/@ prefix): its content, `pos` moved past it; nullopt when there is none.
std::optional<std::string> literal_at(std::string_view s, size_t& pos);

// Every string literal of `s`, in order.
std::vector<std::string> literals(std::string_view s);

// The argument text of the call whose "(" is at byte `open` of line `i`: up to the matching ")"
// (strings skipped), over at most a dozen lines joined by spaces; what there is when no ")" closes
// it. `last_line`, when given, receives the line the call ends on.
std::string call_args(const Lines& lines, size_t i, size_t open, size_t* last_line = nullptr);

// The top-level comma-separated parts of an argument text, trimmed.
std::vector<std::string> split_args(std::string_view args);

// `s` trimmed when it is a (dotted) identifier such as "views.user_list", else "".
std::string dotted_name(std::string_view s);

// The handler named by an argument: the name itself, or ANONYMOUS for anything else.
std::string handler_of(std::string_view arg);

// The name defined on the first code line after line `i` (blank, comment and annotation lines
// skipped, at most a dozen lines on): the identifier before its first "(" ("def f(" -> f,
// "public String list(" -> list). Also says whether that line declares a class.
struct Definition {
  std::string name;
  bool is_class = false;
};
std::optional<Definition> next_definition(const Lines& lines, size_t i);

// The URL path `prefix` and `path` joined with exactly one "/" between them ("/api/" and
// "/users" -> "/api/users"); either alone when the other is empty.
std::string join_url_path(std::string_view prefix, std::string_view path);

// Calls of the form "<receiver>.<verb>(<path>, ..., <handler>)": `verbs` maps each callee name to
// its HTTP method ("" when the path decides: a "GET /x" pattern, else a ".Methods(...)" on the
// same line, else ANY). A call counts when `receiver_ok` accepts the name before the dot and the
// path starts with "/" (or is "*", or a "METHOD /path" pattern); the handler is the last argument.
// A call inside a string or a comment of the line (by the rules of `language`) does not count.
struct CallStyle {
  std::vector<std::pair<std::string_view, std::string_view>> verbs;
  bool (*receiver_ok)(std::string_view receiver);
  std::string framework;
  std::string_view language;
  // A path template without a leading "/" ("api/items", as ASP.NET writes them) is a path too,
  // given one leading "/".
  bool relative_paths = false;
  // More receivers `receiver_ok` does not know: variables of the file assigned from a router or
  // app factory.
  std::vector<std::string> receivers;
};
void verb_calls(const Lines& lines, const CallStyle& style, std::vector<Route>& out);

// The finders of each family (routes_*.cpp), appending to `out`.
void python_routes(const Lines& lines, std::string_view text, std::vector<Route>& out);
void script_routes(const Lines& lines, std::vector<Route>& out);
void spring_routes(const Lines& lines, std::vector<Route>& out);
void aspnet_routes(const Lines& lines, std::vector<Route>& out);
void go_routes(const Lines& lines, std::string_view text, std::vector<Route>& out);

}  // namespace talmeq_ostrel::routes::text
