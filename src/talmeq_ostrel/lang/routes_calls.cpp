// Route declarations written as method calls: Express, Go's routers, ASP.NET minimal APIs.

#include <algorithm>
#include <cctype>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/model/routes_text.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::routes::text {

namespace {

constexpr std::string_view kHttpMethods[] = {"GET",    "POST", "PUT",    "PATCH",
                                             "DELETE", "HEAD", "OPTIONS"};

bool is_http_method(std::string_view s) {
  return std::find(std::begin(kHttpMethods), std::end(kHttpMethods), s) != std::end(kHttpMethods);
}

struct Found {
  // The verb's "(" lies at `at` + verb length + 1, which is how verb_calls finds where the
  // arguments open.
  size_t at;  // byte offset of the "." before the verb
  std::string_view verb;
  // An empty method leaves the choice to the path pattern or to a following ".Methods(...)".
  std::string_view method;
};

bool receiver_of(const CallStyle& style, std::string_view name) {
  // Explicit receivers add to the style's predicate rather than replacing it.
  return style.receiver_ok(name) ||
         std::find(style.receivers.begin(), style.receivers.end(), name) != style.receivers.end();
}

// The variables of `lines` assigned from Express' factories: `x = express()`,
// `x = express.Router(...)`, `x = Router(...)`, `x = new Router(...)`.
std::vector<std::string> express_variables(const Lines& lines) {
  std::vector<std::string> names;
  for (std::string_view line : lines) {
    size_t eq = line.find('=');
    // Skips lines with no "=", an "=" at the very end, or "==", so comparisons are not taken for
    // assignments.
    if (eq == std::string_view::npos || eq + 1 >= line.size() || line[eq + 1] == '=') continue;
    std::string_view value = strings::trim_line(line.substr(eq + 1));
    if (value.starts_with("new ")) value = strings::trim_line(value.substr(4));
    bool factory = value.starts_with("express()") || value.starts_with("express.Router(") ||
                   value.starts_with("Router(");
    if (!factory) continue;
    // The variable is the last identifier before "=", so "const app = express()" yields "app".
    std::string_view name = tokens::trailing_identifier(strings::trim_line(line.substr(0, eq)));
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

// The calls of `style`'s verbs on one line, in line order.
std::vector<Found> calls_on(std::string_view line, const CallStyle& style) {
  std::vector<Found> found;
  for (const auto& [verb, method] : style.verbs) {
    std::string needle = "." + std::string(verb) + "(";
    // Each hit needs an accepted receiver identifier right before the "." and must lie in code,
    // not in a comment or string.
    for (size_t at = line.find(needle); at != std::string_view::npos;
         at = line.find(needle, at + 1))
      if (receiver_of(style, tokens::trailing_identifier(line.substr(0, at))) &&
          codelines::is_code_at(style.language, line, at))
        found.push_back({at, verb, method});
  }
  // Verbs are searched one after another, so sorting by offset restores the order of the calls
  // within the line.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.at < b.at; });
  return found;
}

// The methods of a call whose verb leaves them to the path or to a ".Methods(...)" after it.
std::vector<std::string> pattern_methods(std::string& path, std::string_view rest_of_line) {
  size_t space = path.find(' ');
  // A pattern such as "POST /items" gives the method POST and leaves the path as "/items".
  if (space != std::string::npos && is_http_method(path.substr(0, space))) {
    std::string method = path.substr(0, space);
    path.erase(0, space + 1);
    return {method};
  }
  std::vector<std::string> methods;
  size_t at = rest_of_line.find(".Methods(");
  // Only a ".Methods(...)" on the same line as the call is read, up to its first ")".
  if (at != std::string_view::npos)
    for (const auto& m : literals(rest_of_line.substr(at, rest_of_line.find(')', at) - at)))
      methods.push_back(plovet::base::to_upper(m));
  if (methods.empty()) methods.push_back("ANY");
  return methods;
}

bool route_path(const std::string& path) {
  if (path == "*" || path.starts_with("/")) return true;
  size_t space = path.find(' ');
  return space != std::string::npos && is_http_method(path.substr(0, space)) &&
         path[space + 1] == '/';
}

// Whether `path` is a route template written without its leading "/" ("api/items/{id}").
bool relative_template(const std::string& path) {
  if (path.empty() || path.front() == '/' || path == "*") return false;
  // Any character outside letters, digits and "-_./{}:?*~=" rules the path out, so prose such as
  // "hello world" is not prefixed.
  for (char c : path)
    if (!std::isalnum(static_cast<unsigned char>(c)) &&
        std::string_view("-_./{}:?*~=").find(c) == std::string_view::npos)
      return false;
  return true;
}

}  // namespace

void verb_calls(const Lines& lines, const CallStyle& style, std::vector<Route>& out) {
  for (size_t i = 0; i < lines.size(); ++i) {
    for (const auto& f : calls_on(lines[i], style)) {
      size_t open = f.at + f.verb.size() + 1;
      auto args = split_args(call_args(lines, i, open));
      // A route needs a path and a handler; the handler is the last argument, so middleware placed
      // between them is ignored.
      if (args.size() < 2) continue;
      size_t pos = 0;
      auto path = literal_at(args.front(), pos);
      // Relative templates get a leading "/" only in styles that allow them, before route_path
      // checks the path.
      if (path && style.relative_paths && relative_template(*path)) *path = "/" + *path;
      if (!path || !route_path(*path)) continue;
      std::vector<std::string> methods{std::string(f.method)};
      // Verbs with no method of their own may strip a method prefix from the path through
      // pattern_methods.
      if (f.method.empty()) methods = pattern_methods(*path, lines[i].substr(open));
      for (const auto& m : methods)
        out.push_back(
            {m, *path, handler_of(args.back()), static_cast<int>(i + 1), style.framework});
    }
  }
}

void script_routes(const Lines& lines, std::vector<Route>& out) {
  static const CallStyle express{
      {{"get", "GET"},
       {"post", "POST"},
       {"put", "PUT"},
       {"patch", "PATCH"},
       {"delete", "DELETE"},
       {"head", "HEAD"},
       {"options", "OPTIONS"},
       {"all", "ANY"}},
      [](std::string_view r) {
        // Receivers accepted by name alone, besides those ending in Router, router, App or Routes.
        for (std::string_view known : {"app", "router", "server", "api", "routes", "fastify"})
          if (r == known) return true;
        return r.ends_with("Router") || r.ends_with("router") || r.ends_with("App") ||
               r.ends_with("Routes");
      },
      "express",
      "javascript"};
  std::vector<std::string> variables = express_variables(lines);
  // Variables assigned from Express factories extend the accepted receivers, so after "const users
  // = express.Router()" the call users.get counts too.
  if (variables.empty()) return verb_calls(lines, express, out);
  CallStyle style = express;
  style.receivers = std::move(variables);
  verb_calls(lines, style, out);
}

void go_routes(const Lines& lines, std::string_view text, std::vector<Route>& out) {
  // Frameworks are tried in a fixed order: gin, echo, chi, gorilla, and net/http when none of
  // their import paths appears.
  std::string framework = text.find("github.com/gin-gonic/gin") != std::string_view::npos   ? "gin"
                          : text.find("github.com/labstack/echo") != std::string_view::npos ? "echo"
                          : text.find("github.com/go-chi/chi") != std::string_view::npos    ? "chi"
                          : text.find("github.com/gorilla/mux") != std::string_view::npos
                              ? "gorilla"
                              : "net/http";
  // HandleFunc and Handle carry no method, so the pattern's method, ".Methods(...)" or ANY
  // decides; any non-empty receiver is accepted.
  CallStyle style{{{"HandleFunc", ""}, {"Handle", ""}, {"Any", "ANY"}},
                  [](std::string_view r) { return !r.empty(); },
                  framework,
                  "go"};
  for (std::string_view m : kHttpMethods) {
    // The uppercase verbs cover calls such as r.GET.
    style.verbs.emplace_back(m, m);  // gin, echo: r.GET
  }
  static const std::pair<std::string_view, std::string_view> kChi[] = {
      {"Get", "GET"},       {"Post", "POST"}, {"Put", "PUT"},        {"Patch", "PATCH"},
      {"Delete", "DELETE"}, {"Head", "HEAD"}, {"Options", "OPTIONS"}};
  // Capitalized verbs such as r.Get map to the same uppercase methods.
  for (const auto& v : kChi) style.verbs.push_back(v);
  verb_calls(lines, style, out);
}

}  // namespace talmeq_ostrel::routes::text
