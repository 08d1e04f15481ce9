// Go's route declarations: calls on a router of net/http, gin, echo, chi or gorilla, under the
// prefixes of the groups they are made on.

#include "talmeq_ostrel/lang/go/routes.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "talmeq_ostrel/lang/go/syntax.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::go {

using namespace routes;

const Rules ROUTE_RULES{.find = find_routes};

namespace {

// chi's verbs (gin's and echo's are the HTTP methods themselves).
constexpr std::pair<std::string_view, std::string_view> CHI_VERBS[] = {
    {"Get", "GET"},       {"Post", "POST"}, {"Put", "PUT"},        {"Patch", "PATCH"},
    {"Delete", "DELETE"}, {"Head", "HEAD"}, {"Options", "OPTIONS"}};

// The types of the router packages a router parameter has (`*gin.RouterGroup`, `chi.Router`).
constexpr std::string_view ROUTER_TYPES[] = {"Engine", "RouterGroup", "IRouter", "IRoutes", "Echo",
                                             "Group",  "Router",      "Mux",     "ServeMux"};

// A router variable of the file: the framework it belongs to and the prefix its routes take,
// from line `from` to line `to` (0-based, both included).
struct Router {
  std::string name, framework, prefix;
  size_t from = 0, to = 0;
};

// The framework of an imported package's path; "" for none.
std::string_view framework_of_import(std::string_view path) {
  if (path.starts_with("github.com/gin-gonic/gin")) return "gin";
  if (path.starts_with("github.com/labstack/echo")) return "echo";
  if (path.starts_with("github.com/go-chi/chi")) return "chi";
  if (path.starts_with("github.com/gorilla/mux")) return "gorilla";
  if (path == "net/http") return "net/http";
  return "";
}

// The name a file gives each router package it imports (its alias, else the last element of its
// path that is no major version: "chi" for github.com/go-chi/chi/v5) -> its framework.
std::map<std::string, std::string, std::less<>> router_packages(const Lines& lines) {
  std::map<std::string, std::string, std::less<>> out;
  for (std::string_view line : lines) {
    size_t open = line.find('"');
    if (open == std::string_view::npos) continue;
    size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) continue;
    std::string_view path = line.substr(open + 1, close - open - 1);
    std::string_view framework = framework_of_import(path);
    if (framework.empty()) continue;
    std::string_view head = strings::trim_line(line.substr(0, open));
    if (head.starts_with("import")) head = strings::trim_line(head.substr(6));
    std::string_view name = tokens::trailing_identifier(head);
    if (name.empty()) {
      std::string_view last = strings::last_part(path, "/");
      bool version = last.size() > 1 && last[0] == 'v' &&
                     last.find_first_not_of("0123456789", 1) == std::string_view::npos;
      if (version) last = strings::last_part(path.substr(0, path.size() - last.size() - 1), "/");
      name = last;
    }
    out.emplace(std::string(name), std::string(framework));
  }
  return out;
}

// The line on which the block opened on line `i` closes (its braces balance); the last line when
// none does.
size_t block_end(const Lines& lines, size_t i) {
  int depth = 0;
  bool opened = false;
  for (size_t j = i; j < lines.size(); ++j) {
    for (char c : lines[j]) {
      depth += c == '{' ? 1 : c == '}' ? -1 : 0;
      opened = opened || c == '{';
    }
    if (opened && depth <= 0) return j;
  }
  return lines.empty() ? 0 : lines.size() - 1;
}

// The router named `name` at line `i`: of those whose lines hold it, the one declared last.
const Router* router_at(const std::vector<Router>& routers, std::string_view name, size_t i) {
  const Router* found = nullptr;
  for (const auto& r : routers)
    if (r.name == name && r.from <= i && i <= r.to && (!found || r.from >= found->from)) found = &r;
  return found;
}

// The first string literal of the call whose name ends at `at` of `line` ("" when none).
std::string first_argument(std::string_view line, size_t at) {
  auto all = calltext::literals(line.substr(at));
  return all.empty() ? "" : all.front();
}

// The router variables one line declares: a variable assigned from a router package's
// constructor or from a group of another router (`v1 := r.Group("/v1")`, gorilla's
// `r.PathPrefix("/p").Subrouter()`, chi's `r.Route("/p", ...)`), and a parameter typed by a
// router package (`func(r chi.Router)`, `g *echo.Group`), which chi's `Route` and `Group`
// blocks give the prefix of their call.
void declare(const Lines& lines, size_t i,
             const std::map<std::string, std::string, std::less<>>& packages,
             std::vector<Router>& routers) {
  std::string_view line = lines[i];
  size_t assign = line.find(":=");
  if (assign == std::string_view::npos) assign = line.find(" = ");
  std::string prefix, framework;
  std::string_view source;  // the router a group is made from
  for (std::string_view group : {".Group(", ".Route(", ".PathPrefix("}) {
    size_t at = line.find(group);
    if (at == std::string_view::npos) continue;
    source = tokens::trailing_identifier(line.substr(0, at));
    if (const Router* parent = router_at(routers, source, i)) {
      prefix = parent->prefix;
      framework = parent->framework;
    }
    prefix = join_url_path(prefix, first_argument(line, at + group.size() - 1));
    if (framework.empty() && group == ".PathPrefix(") framework = "gorilla";
    break;
  }
  if (assign != std::string_view::npos) {
    std::string_view name = tokens::trailing_identifier(strings::trim_line(line.substr(0, assign)));
    std::string_view value =
        strings::trim_line(line.substr(assign + (line[assign] == ':' ? 2 : 3)));
    std::string_view package = tokens::leading_identifier(value);
    auto known = packages.find(package);
    bool made =
        known != packages.end() && value.size() > package.size() && value[package.size()] == '.';
    if (!name.empty() && (made || !source.empty()))
      routers.push_back({std::string(name), made ? known->second : framework, made ? "" : prefix, i,
                         lines.size() - 1});
  }
  // Parameters typed by a router package: "name *pkg.Type" or "name pkg.Type".
  if (line.find("func") == std::string_view::npos) return;
  for (const auto& [package, fw] : packages)
    for (size_t at = line.find(package + "."); at != std::string_view::npos;
         at = line.find(package + ".", at + 1)) {
      std::string_view type = tokens::leading_identifier(line.substr(at + package.size() + 1));
      if (std::find(std::begin(ROUTER_TYPES), std::end(ROUTER_TYPES), type) ==
          std::end(ROUTER_TYPES))
        continue;
      std::string_view before = line.substr(0, at);
      if (before.ends_with("*")) before.remove_suffix(1);
      if (!before.ends_with(" ")) continue;
      std::string_view name = tokens::trailing_identifier(strings::trim_back(before));
      if (name.empty() || name == "func" || name == "return") continue;
      bool grouped = !source.empty();
      routers.push_back({std::string(name), fw, grouped ? prefix : "", i, block_end(lines, i)});
    }
}

// The receiver of the first route call of `line` (`v1` of `v1.POST("/users", h)`).
std::string_view receiver_on(std::string_view line, const CallStyle& style) {
  size_t best = std::string_view::npos;
  for (const auto& verb : style.verbs) {
    size_t at = line.find("." + std::string(verb.first) + "(");
    if (at < best) best = at;
  }
  return best == std::string_view::npos ? "" : tokens::trailing_identifier(line.substr(0, best));
}

// The framework of a call on a receiver of no known router: net/http for the `http` package,
// else by the verb's style and the router packages the file imports.
std::string framework_by_style(std::string_view line, std::string_view receiver,
                               const std::map<std::string, std::string, std::less<>>& packages) {
  auto imports = [&](std::string_view framework) {
    for (const auto& [name, fw] : packages)
      if (fw == framework) return true;
    return false;
  };
  if (receiver == "http") return "net/http";
  size_t dot = line.find(std::string(receiver) + ".");
  std::string_view verb = tokens::leading_identifier(
      dot == std::string_view::npos ? "" : line.substr(dot + receiver.size() + 1));
  if (verb == "HandleFunc" || verb == "Handle")
    return imports("gorilla") ? "gorilla" : imports("chi") ? "chi" : "net/http";
  for (const auto& [chi_verb, method] : CHI_VERBS)
    if (verb == chi_verb) return "chi";
  for (std::string_view framework : {"gin", "echo", "chi", "gorilla"})
    if (imports(framework)) return std::string(framework);
  return "net/http";
}

}  // namespace

void find_routes(const Lines& lines, std::string_view, std::vector<Route>& out) {
  CallStyle style{{{"HandleFunc", ""}, {"Handle", ""}, {"Any", "ANY"}},
                  [](std::string_view r) { return !r.empty(); },
                  "",
                  &SYNTAX};
  for (std::string_view m : HTTP_METHODS) {
    style.verbs.emplace_back(m, m);  // gin, echo: r.GET
  }
  for (const auto& v : CHI_VERBS) style.verbs.push_back(v);
  size_t first = out.size();
  verb_calls(lines, style, out);
  if (out.size() == first) return;
  auto packages = router_packages(lines);
  std::vector<Router> routers;
  for (size_t i = 0; i < lines.size(); ++i) declare(lines, i, packages, routers);
  for (size_t k = first; k < out.size(); ++k) {
    Route& route = out[k];
    size_t i = static_cast<size_t>(route.line - 1);
    std::string_view receiver = receiver_on(lines[i], style);
    const Router* router = router_at(routers, receiver, i);
    if (router) route.path = join_url_path(router->prefix, route.path);
    route.framework = router && !router->framework.empty()
                          ? router->framework
                          : framework_by_style(lines[i], receiver, packages);
  }
}

}  // namespace talmeq_ostrel::lang::go
