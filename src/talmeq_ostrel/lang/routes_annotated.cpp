// Route declarations written as annotations on methods: Spring mappings, ASP.NET attributes. A
// mapping on a class is the prefix of the routes of the methods below it.

#include <algorithm>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/model/routes_text.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::routes::text {

namespace {

// One annotation or attribute: its name and argument text.
struct Mark {
  std::string name;
  std::string args;
  size_t last_line = 0;  // the line its arguments end on
};

// The annotations "@Name(args)" that start on line `i`.
std::vector<Mark> annotations(const Lines& lines, size_t i) {
  std::vector<Mark> marks;
  std::string_view line = lines[i];
  for (size_t at = line.find('@'); at != std::string_view::npos; at = line.find('@', at + 1)) {
    std::string_view name = tokens::leading_identifier(line.substr(at + 1));
    if (name.empty()) continue;
    size_t after = at + 1 + name.size();
    Mark mark{std::string(name), "", i};
    if (after < line.size() && line[after] == '(')
      mark.args = call_args(lines, i, after, &mark.last_line);
    marks.push_back(std::move(mark));
  }
  return marks;
}

// The attributes of a line "[A, B("x")]" (several brackets on one line allowed).
std::vector<Mark> attributes(const Lines& lines, size_t i) {
  std::vector<Mark> marks;
  std::string_view t = strings::trim_line(lines[i]);
  if (!t.starts_with("[")) return marks;
  size_t open = lines[i].find('['), last = i;
  for (const auto& part : split_args(call_args(lines, i, open, &last))) {
    std::string_view p = part;
    std::string name(tokens::leading_identifier(p));
    if (name.ends_with("Attribute")) name.resize(name.size() - 9);
    size_t paren = p.find('(');
    std::string args = paren == std::string_view::npos
                           ? ""
                           : std::string(p.substr(paren + 1, p.rfind(')') - paren - 1));
    if (!name.empty()) marks.push_back({name, args, last});
  }
  return marks;
}

// The path an annotation's arguments give: the first string literal, "" when there is none.
std::string first_path(const std::string& args) {
  auto all = literals(args);
  return all.empty() ? "" : all.front();
}

// The HTTP method of a Spring mapping name ("GetMapping" -> "GET"); "" for RequestMapping.
std::string spring_method(std::string_view name) {
  for (std::string_view verb : {"Get", "Post", "Put", "Delete", "Patch"})
    if (name.size() == verb.size() + 7 && name.starts_with(verb) && name.ends_with("Mapping"))
      return plovet::base::to_upper(verb);
  return "";
}

// The methods a RequestMapping names ("method = RequestMethod.GET" or "{...GET, ...POST}").
std::vector<std::string> request_methods(const std::string& args) {
  std::vector<std::string> methods;
  std::string_view a = args;
  for (size_t at = a.find("RequestMethod."); at != std::string_view::npos;
       at = a.find("RequestMethod.", at + 1))
    methods.emplace_back(tokens::leading_identifier(a.substr(at + 14)));
  if (methods.empty()) methods.push_back("ANY");
  return methods;
}

// ASP.NET route template under the controller's: "[controller]" and "[action]" filled in, a
// template starting with "/" or "~/" taken as it is. Templates are relative to the site's root
// whether or not they start with "/", so the path always has one leading "/", as minimal-API
// paths do.
std::string aspnet_path(const std::string& prefix, const std::string& controller,
                        std::string template_path, const std::string& action) {
  if (template_path.starts_with("~/")) template_path.erase(0, 1);
  std::string path =
      template_path.starts_with("/") ? template_path : join_url_path(prefix, template_path);
  std::string name = controller.ends_with("Controller")
                         ? controller.substr(0, controller.size() - 10)
                         : controller;
  for (auto [token, value] :
       {std::pair<std::string, std::string>{"[controller]", name}, {"[action]", action}})
    for (size_t at = path.find(token); at != std::string::npos;
         at = path.find(token, at + value.size()))
      path.replace(at, token.size(), value);
  return path.starts_with("/") ? path : "/" + path;
}

}  // namespace

void spring_routes(const Lines& lines, std::vector<Route>& out) {
  std::string prefix;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!strings::trim_line(lines[i]).starts_with("@")) continue;
    for (const auto& mark : annotations(lines, i)) {
      std::string method = spring_method(mark.name);
      if (method.empty() && mark.name != "RequestMapping") continue;
      auto def = next_definition(lines, mark.last_line);
      if (!def) continue;
      if (def->is_class) {
        prefix = first_path(mark.args);
        continue;
      }
      std::vector<std::string> methods =
          method.empty() ? request_methods(mark.args) : std::vector<std::string>{method};
      for (const auto& m : methods)
        out.push_back({m, join_url_path(prefix, first_path(mark.args)), def->name,
                       static_cast<int>(i + 1), "spring"});
    }
  }
}

void aspnet_routes(const Lines& lines, std::vector<Route>& out) {
  std::string prefix, controller;
  std::vector<std::pair<size_t, Mark>> pending;  // the attributes above the next declaration
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = strings::trim_line(lines[i]);
    if (t.starts_with("[")) {
      size_t last = i;
      for (auto& mark : attributes(lines, i)) {
        last = std::max(last, mark.last_line);
        pending.emplace_back(i, std::move(mark));
      }
      i = last;
      continue;
    }
    if (t.empty() || t.starts_with("//") || pending.empty()) continue;
    auto def = next_definition(lines, i - 1);
    std::vector<std::pair<size_t, Mark>> marks = std::move(pending);
    pending.clear();
    if (!def) continue;
    const Mark* route = nullptr;
    for (const auto& [line, mark] : marks)
      if (mark.name == "Route") route = &mark;
    if (def->is_class) {
      if (route) prefix = first_path(route->args);
      controller = def->name;
      continue;
    }
    bool any_http = false;
    for (const auto& [line, mark] : marks) {
      if (!mark.name.starts_with("Http") || mark.name.size() <= 4) continue;
      any_http = true;
      std::string path = first_path(mark.args);
      if (path.empty() && route) path = first_path(route->args);
      out.push_back({plovet::base::to_upper(mark.name.substr(4)),
                     aspnet_path(prefix, controller, path, def->name), def->name,
                     static_cast<int>(line + 1), "aspnet"});
    }
    if (!any_http && route)
      out.push_back({"ANY", aspnet_path(prefix, controller, first_path(route->args), def->name),
                     def->name, static_cast<int>(marks.front().first + 1), "aspnet"});
  }
  static const CallStyle minimal{{{"MapGet", "GET"},
                                  {"MapPost", "POST"},
                                  {"MapPut", "PUT"},
                                  {"MapPatch", "PATCH"},
                                  {"MapDelete", "DELETE"},
                                  {"Map", "ANY"}},
                                 [](std::string_view r) { return !r.empty(); },
                                 "aspnet",
                                 "csharp",
                                 true};
  verb_calls(lines, minimal, out);
}

}  // namespace talmeq_ostrel::routes::text
