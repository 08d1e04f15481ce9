// ASP.NET routes: attributes on controllers and actions (the controller's [Route] the prefix of
// its actions), and minimal-API calls.

#include "talmeq_ostrel/lang/csharp/routes.hpp"

#include <algorithm>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/lang/csharp/syntax.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::csharp {

using namespace calltext;
using namespace routes;

namespace {

// The attributes of a line "[A, B("x")]" (several brackets on one line allowed).
std::vector<Mark> attributes(const Lines& lines, size_t i) {
  // An attribute is only read when the trimmed line starts with "[".
  std::vector<Mark> marks;
  std::string_view t = strings::trim_line(lines[i]);
  if (!t.starts_with("[")) return marks;
  // `last` receives the line the bracketed text ends on; each mark stores it so find_routes can
  // skip past attributes that span several lines.
  size_t open = lines[i].find('['), last = i;
  for (const auto& part : split_args(call_args(lines, i, open, &last))) {
    std::string_view p = part;
    std::string name(tokens::leading_identifier(p));
    // "HttpGetAttribute" becomes "HttpGet", so both spellings match the same name.
    if (name.ends_with("Attribute")) name.resize(name.size() - 9);
    size_t paren = p.find('(');
    // The arguments are the text between the first '(' and the last ')':
    // `Route("api/[controller]")` gives `"api/[controller]"`.
    std::string args = paren == std::string_view::npos
                           ? ""
                           : std::string(p.substr(paren + 1, p.rfind(')') - paren - 1));
    // A part without a leading identifier yields no mark.
    if (!name.empty()) marks.push_back({name, args, last});
  }
  return marks;
}

// template starting with "/" or "~/" taken as it is. Templates are relative to the site's root
// whether or not they start with "/", so the path always has one leading "/", as minimal-API
// paths do.
std::string aspnet_path(const std::string& prefix, const std::string& controller,
                        std::string template_path, const std::string& action) {
  // "~/x" becomes "/x" and is then taken as absolute.
  if (template_path.starts_with("~/")) template_path.erase(0, 1);
  std::string path =
      template_path.starts_with("/") ? template_path : join_url_path(prefix, template_path);
  // "ItemsController" gives "Items" for "[controller]", and a name without the suffix is used as
  // it is.
  std::string name = controller.ends_with("Controller")
                         ? controller.substr(0, controller.size() - 10)
                         : controller;
  for (auto [token, value] :
       {std::pair<std::string, std::string>{"[controller]", name}, {"[action]", action}})
    for (size_t at = path.find(token); at != std::string::npos;
         at = path.find(token, at + value.size()))
      path.replace(at, token.size(), value);
  // A joined relative path gets its single leading "/" here.
  return path.starts_with("/") ? path : "/" + path;
}

}  // namespace

// C# routes only need the find step.
const Rules ROUTE_RULES{.find = find_routes};

void find_routes(const Lines& lines, std::string_view, std::vector<Route>& out) {
  std::string prefix, controller;
  // Each pending mark is paired with the 0-based line where its attribute starts, which becomes
  // the route's line.
  std::vector<std::pair<size_t, Mark>> pending;  // the attributes above the next declaration
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = strings::trim_line(lines[i]);
    // An attribute line's marks are collected and `i` jumps to the attribute's last line, so
    // multi-line arguments are not read again as code.
    if (t.starts_with("[")) {
      size_t last = i;
      for (auto& mark : attributes(lines, i)) {
        last = std::max(last, mark.last_line);
        pending.emplace_back(i, std::move(mark));
      }
      i = last;
      continue;
    }
    // Blank and comment lines between the attributes and their declaration keep them pending, and
    // lines with nothing pending are skipped.
    if (t.empty() || t.starts_with("//") || pending.empty()) continue;
    auto def = next_definition(lines, i - 1);
    // Pending marks are moved out and cleared, so they apply to one declaration only, even when no
    // definition follows.
    std::vector<std::pair<size_t, Mark>> marks = std::move(pending);
    pending.clear();
    if (!def) continue;
    const Mark* route = nullptr;
    for (const auto& [line, mark] : marks)
      if (mark.name == "Route") route = &mark;
    // A class's [Route] becomes the prefix and its name the controller of the actions read after
    // it.
    if (def->is_class) {
      if (route) prefix = first_path(route->args);
      controller = def->name;
      continue;
    }
    bool any_http = false;
    for (const auto& [line, mark] : marks) {
      // A bare "Http" is skipped; "HttpGet" gives the verb "GET". Each Http attribute adds one
      // route at its own line, using the action's [Route] path when it has none.
      if (!mark.name.starts_with("Http") || mark.name.size() <= 4) continue;
      any_http = true;
      std::string path = first_path(mark.args);
      if (path.empty() && route) path = first_path(route->args);
      out.push_back({plovet::base::to_upper(mark.name.substr(4)),
                     aspnet_path(prefix, controller, path, def->name), def->name,
                     static_cast<int>(line + 1), "aspnet"});
    }
    // An action with [Route] and no Http attribute gets one "ANY" route at the line of its first
    // attribute.
    if (!any_http && route)
      out.push_back({"ANY", aspnet_path(prefix, controller, first_path(route->args), def->name),
                     def->name, static_cast<int>(marks.front().first + 1), "aspnet"});
  }
  // Minimal-API calls such as app.MapGet("/x", handler) map to their verb, and plain Map gives
  // "ANY". Only calls with a non-empty route are kept, and the style is built once for all calls.
  static const CallStyle minimal{{{"MapGet", "GET"},
                                  {"MapPost", "POST"},
                                  {"MapPut", "PUT"},
                                  {"MapPatch", "PATCH"},
                                  {"MapDelete", "DELETE"},
                                  {"Map", "ANY"}},
                                 [](std::string_view r) { return !r.empty(); },
                                 "aspnet",
                                 &SYNTAX,
                                 true};
  verb_calls(lines, minimal, out);
}

}  // namespace talmeq_ostrel::lang::csharp
