// Spring mappings, annotations on methods; a mapping on a class is the prefix of the routes of
// the methods below it.

#include "talmeq_ostrel/lang/java/routes.hpp"

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::java {

using namespace calltext;
using namespace routes;

namespace {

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

}  // namespace

const Rules ROUTE_RULES{.find = find_routes};

void find_routes(const Lines& lines, std::string_view, std::vector<Route>& out) {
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

}  // namespace talmeq_ostrel::lang::java
