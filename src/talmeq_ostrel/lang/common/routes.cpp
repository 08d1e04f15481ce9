// The route-reading helpers the finders of every language share (routes.hpp).

#include "talmeq_ostrel/lang/common/routes.hpp"

#include <algorithm>
#include <cctype>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::routes {

using namespace calltext;

namespace {

// Empty lines and lines opening with a comment, annotation or attribute marker are not code lines,
// so next_definition steps over them.
bool code_line(std::string_view t) {
  if (t.empty()) return false;
  for (std::string_view skip : {"#", "//", "/*", "*", "@", "["})
    if (t.starts_with(skip)) return false;
  return true;
}

// One verb call found on a line; verb and method view the entries of style.verbs.
struct Found {
  size_t at;  // byte offset of the "." before the verb
  std::string_view verb;
  std::string_view method;
};

// A receiver counts when the style's predicate accepts it or the file listed it among its router
// variables.
bool receiver_of(const CallStyle& style, std::string_view name) {
  return style.receiver_ok(name) ||
         std::find(style.receivers.begin(), style.receivers.end(), name) != style.receivers.end();
}

// The calls of `style`'s verbs on one line, in line order.
std::vector<Found> calls_on(std::string_view line, const CallStyle& style) {
  std::vector<Found> found;
  for (const auto& [verb, method] : style.verbs) {
    std::string needle = "." + std::string(verb) + "(";
    // Searching again from at + 1 finds every occurrence of the verb on the line, not only the
    // first.
    for (size_t at = line.find(needle); at != std::string_view::npos;
         at = line.find(needle, at + 1))
      if (receiver_of(style, tokens::trailing_identifier(line.substr(0, at))) &&
          codelines::is_code_at(style.syntax, line, at))
        found.push_back({at, verb, method});
  }
  // Verbs are searched one after another, so a ".post(" at offset 30 can be found before a ".get("
  // at 5; sorting restores line order.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.at < b.at; });
  return found;
}

// The methods of a call whose verb leaves them to the path or to a ".Methods(...)" after it.
std::vector<std::string> pattern_methods(std::string& path, std::string_view rest_of_line) {
  // A "GET /x" path yields GET and is cut to "/x" in place. Otherwise the string literals inside a
  // ".Methods(...)" later on the line are upper-cased, so ("get", "post") gives GET and POST. With
  // neither, the method is ANY.
  size_t space = path.find(' ');
  if (space != std::string::npos && is_http_method(path.substr(0, space))) {
    std::string method = path.substr(0, space);
    path.erase(0, space + 1);
    return {method};
  }
  std::vector<std::string> methods;
  size_t at = rest_of_line.find(".Methods(");
  if (at != std::string_view::npos)
    for (const auto& m : literals(rest_of_line.substr(at, rest_of_line.find(')', at) - at)))
      methods.push_back(plovet::base::to_upper(m));
  if (methods.empty()) methods.push_back("ANY");
  return methods;
}

// A path counts when it is "*", starts with "/", or is a "METHOD /path" pattern whose path follows
// the single space.
bool route_path(const std::string& path) {
  if (path == "*" || path.starts_with("/")) return true;
  size_t space = path.find(' ');
  return space != std::string::npos && is_http_method(path.substr(0, space)) &&
         path[space + 1] == '/';
}

// Whether `path` is a route template written without its leading "/" ("api/items/{id}").
bool relative_template(const std::string& path) {
  // Only alphanumerics and template punctuation are allowed: "api/items/{id}" passes, while "hello
  // world" fails on its space.
  if (path.empty() || path.front() == '/' || path == "*") return false;
  for (char c : path)
    if (!std::isalnum(static_cast<unsigned char>(c)) &&
        std::string_view("-_./{}:?*~=").find(c) == std::string_view::npos)
      return false;
  return true;
}

}  // namespace

bool is_http_method(std::string_view s) {
  return std::find(std::begin(HTTP_METHODS), std::end(HTTP_METHODS), s) != std::end(HTTP_METHODS);
}

std::string handler_of(std::string_view arg) {
  // An argument that is not a dotted name, such as an inline function, gives ANONYMOUS.
  std::string name = dotted_name(arg);
  return name.empty() ? ANONYMOUS : name;
}

std::optional<Definition> next_definition(const Lines& lines, size_t i) {
  // The search looks at most MAX_CALL_LINES lines past line i.
  for (size_t j = i + 1; j < lines.size() && j <= i + MAX_CALL_LINES; ++j) {
    std::string_view t = strings::trim_line(lines[j]);
    if (!code_line(t)) continue;
    size_t paren = t.find('(');
    std::string_view head = t.substr(0, paren);
    // A "class" word before the first "(" makes the line a class; the name is the identifier after
    // it, 5 being the length of "class".
    auto class_word = tokens::word_positions(head, "class");
    if (!class_word.empty())
      return Definition{std::string(tokens::leading_identifier(
                            strings::trim_line(head.substr(class_word.front() + 5)))),
                        true};
    // A code line with no "(" that declares no class ends the search instead of being skipped.
    if (paren == std::string_view::npos) return std::nullopt;
    std::string_view name = tokens::trailing_identifier(strings::trim_line(head));
    if (name.empty()) return std::nullopt;
    return Definition{std::string(name), false};
  }
  return std::nullopt;
}

// An empty side returns the other unchanged. Otherwise the slashes where the two meet collapse to
// one: "/api/" and "/items" give "/api/items".
std::string join_url_path(std::string_view prefix, std::string_view path) {
  if (prefix.empty()) return std::string(path);
  if (path.empty()) return std::string(prefix);
  std::string out(prefix);
  while (!out.empty() && out.back() == '/') out.pop_back();
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return out + "/" + std::string(path);
}

std::string first_path(const std::string& args) {
  auto all = literals(args);
  return all.empty() ? "" : all.front();
}

void verb_calls(const Lines& lines, const CallStyle& style, std::vector<Route>& out) {
  for (size_t i = 0; i < lines.size(); ++i) {
    for (const auto& f : calls_on(lines[i], style)) {
      // f.at is the "." and the verb follows it, so this offset is the "(" that opens the
      // arguments.
      size_t open = f.at + f.verb.size() + 1;
      auto args = split_args(call_args(lines, i, open));
      // A route needs both a path and a handler, so calls with fewer than two arguments are
      // skipped.
      if (args.size() < 2) continue;
      size_t pos = 0;
      auto path = literal_at(args.front(), pos);
      // The "/" is added before route_path checks the path, so "api/items" passes as "/api/items"
      // for styles that allow relative paths.
      if (path && style.relative_paths && relative_template(*path)) *path = "/" + *path;
      if (!path || !route_path(*path)) continue;
      std::vector<std::string> methods{std::string(f.method)};
      if (f.method.empty()) methods = pattern_methods(*path, lines[i].substr(open));
      // Each method gets its own route with the same path and handler, at the 1-based line i + 1.
      for (const auto& m : methods)
        out.push_back(
            {m, *path, handler_of(args.back()), static_cast<int>(i + 1), style.framework});
    }
  }
}

}  // namespace talmeq_ostrel::routes
