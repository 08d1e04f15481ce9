// Flask and FastAPI route decorators, Django urlpatterns entries and router registrations.

#include "talmeq_ostrel/lang/python/routes.hpp"

#include <algorithm>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/lang/python/django_urls.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang::python {

using namespace calltext;
using namespace routes;

namespace {

constexpr std::string_view kVerbs[] = {"get", "post", "put", "patch", "delete", "head", "options"};

// Compares the callee's last dotted component exactly, so "@app.get" and "@router.delete" qualify
// while "@app.websocket" or "@app.GET" do not.
bool is_verb(std::string_view s) {
  return std::find(std::begin(kVerbs), std::end(kVerbs), s) != std::end(kVerbs);
}

// The methods a route()/api_route() decorator lists after "methods=", GET when it lists none.
std::vector<std::string> listed_methods(std::string_view args) {
  std::vector<std::string> methods;
  for (const auto& part : split_args(args)) {
    std::string_view p = part;
    // Any argument beginning with "methods" contributes all of its string literals, uppercased:
    // methods=["get", "post"] gives GET and POST.
    if (!p.starts_with("methods")) continue;
    for (const auto& m : literals(p)) methods.push_back(plovet::base::to_upper(m));
  }
  if (methods.empty()) methods.push_back("GET");
  return methods;
}

// A decorator "@<receiver>.<verb>(<path>, ...)" on line `i` (trimmed to `t`).
void decorator(const Lines& lines, size_t i, std::string_view t, std::string_view framework_hint,
               std::vector<Route>& out) {
  size_t open = t.find('(');
  if (open == std::string_view::npos) return;
  // The callee is the text between the leading "@" and the first "(", for example "app.route" or
  // "router.get".
  std::string_view callee = t.substr(1, open - 1);
  size_t dot = callee.rfind('.');
  if (dot == std::string_view::npos || dotted_name(callee).empty()) return;
  std::string_view verb = callee.substr(dot + 1);
  bool route = verb == "route" || verb == "api_route";
  if (!route && !is_verb(verb)) return;
  size_t last = i;
  // Argument reading starts at the "(" after the "@" in the untrimmed line and may run over
  // several lines; `last` becomes the line where the arguments end, so the definition is searched
  // for below the closing parenthesis.
  std::string args = call_args(lines, i, lines[i].find('(', lines[i].find('@')), &last);
  size_t pos = 0;
  auto path = literal_at(args, pos);
  // The first argument must be a string literal that is empty or starts with "/":
  // "@app.get('/items')" passes, while "@cache.get('key')" is dropped.
  if (!path || (!path->empty() && path->front() != '/')) return;
  auto def = next_definition(lines, last);
  if (!def || def->is_class) return;
  std::string framework(framework_hint);
  // With no hint from the file text, "route" means Flask and every other verb, including
  // "api_route", means FastAPI.
  if (framework.empty()) framework = verb == "route" ? "flask" : "fastapi";
  std::vector<std::string> methods =
      route ? listed_methods(args) : std::vector<std::string>{plovet::base::to_upper(verb)};
  // One route per method, all carrying the decorator's 1-based line number.
  for (const auto& m : methods)
    out.push_back({m, *path, def->name, static_cast<int>(i + 1), framework});
}

// A Django entry "path('<route>', view, ...)" (also re_path and url) on line `i`.
void django_entry(const Lines& lines, size_t i, std::string_view t, std::vector<Route>& out) {
  size_t open = t.find('(');
  // The callee must begin the trimmed line, so an entry written on the same line as "urlpatterns =
  // [" is not matched.
  std::string_view callee = t.substr(0, open);
  if (open == std::string_view::npos ||
      (callee != "path" && callee != "re_path" && callee != "url"))
    return;
  std::string args = call_args(lines, i, lines[i].find('('));
  auto parts = split_args(args);
  if (parts.size() < 2) return;
  size_t pos = 0;
  auto route = literal_at(parts[0], pos);
  // include() entries are mounts rather than views; ROUTE_RULES hands those to url_mounts.
  if (!route || parts[1].starts_with("include(")) return;
  std::string handler = parts[1];
  // A class-based view, with or without arguments: `Items.as_view(template_name="x.html")`.
  if (size_t as_view = handler.find(".as_view(");
      as_view != std::string::npos && handler.ends_with(")"))
    handler.resize(as_view);
  // Only re_path() and url() routes go through without_anchors; path() routes are kept as written.
  std::string path = callee == "path" ? *route : without_anchors(*route);
  // Django entries name no HTTP method, so each is recorded as ANY.
  out.push_back({"ANY", path, handler_of(handler), static_cast<int>(i + 1), "django"});
}

// A viewset registered on a REST framework router on line `i`: its list and detail routes.
void registration(const Lines& lines, size_t i, std::string_view t,
                  const std::vector<std::string>& routers, std::vector<Route>& out) {
  std::string router = registering_router(t, routers);
  if (router.empty()) return;
  auto parts = split_args(call_args(lines, i, lines[i].find('(', lines[i].find(router))));
  size_t pos = 0;
  // A registration needs a literal prefix and a viewset argument; registered_routes then appends
  // the list and detail routes under that prefix.
  auto prefix = parts.size() < 2 ? std::nullopt : literal_at(parts[0], pos);
  if (prefix) registered_routes(*prefix, handler_of(parts[1]), static_cast<int>(i + 1), out);
}

}  // namespace

const Rules ROUTE_RULES{.find = find_routes, .mounted_prefixes = true, .mounts = url_mounts};

void find_routes(const Lines& lines, std::string_view text, std::vector<Route>& out) {
  // "fastapi" is searched before "flask", so a file mentioning both is taken as FastAPI.
  std::string hint = text.find("fastapi") != std::string_view::npos ? "fastapi"
                     : text.find("flask") != std::string_view::npos ? "flask"
                                                                    : "";
  // Django entries are looked for only in files that mention urlpatterns anywhere.
  bool urlconf = text.find("urlpatterns") != std::string_view::npos;
  std::vector<std::string> routers = router_names(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = strings::trim_line(lines[i]);
    if (t.starts_with("@"))
      decorator(lines, i, t, hint, out);
    else if (urlconf)
      django_entry(lines, i, t, out);
    // Router registrations are checked on every line, including decorator lines, but only when the
    // file names routers.
    if (!routers.empty()) registration(lines, i, t, routers, out);
  }
}

}  // namespace talmeq_ostrel::lang::python
