// Script routes: Express-style calls on an app or router, and Next.js file-system routes (a route
// handler app/**/route.ts exports one function per HTTP method, an API route pages/api/** answers
// every method; the path comes from the folders), and Fresh's under routes/ (fresh_routes.hpp).

#include "talmeq_ostrel/lang/typescript/routes.hpp"

#include <algorithm>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/lang/typescript/fresh_routes.hpp"
#include "talmeq_ostrel/lang/typescript/nuxt_routes.hpp"
#include "talmeq_ostrel/lang/typescript/syntax.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::typescript {

using namespace calltext;
using namespace routes;

namespace {

// `x = express.Router(...)`, `x = Router(...)`, `x = new Router(...)`.
std::vector<std::string> express_variables(const Lines& lines) {
  std::vector<std::string> names;
  for (std::string_view line : lines) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq + 1 >= line.size() || line[eq + 1] == '=') continue;
    std::string_view value = strings::trim_line(line.substr(eq + 1));
    if (value.starts_with("new ")) value = strings::trim_line(value.substr(4));
    bool factory = value.starts_with("express()") || value.starts_with("express.Router(") ||
                   value.starts_with("Router(");
    if (!factory) continue;
    std::string_view name = tokens::trailing_identifier(strings::trim_line(line.substr(0, eq)));
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

// The URL path of the folders `parts` below app/ or pages/: route groups "(x)", parallel route
// slots "@x" and private folders "_x" are no part of it; "[id]" stays a parameter.
std::string url_path(const std::vector<std::string>& parts) {
  std::string path;
  for (const auto& part : parts) {
    if (part.empty() || (part.front() == '(' && part.back() == ')') || part.front() == '@')
      continue;
    path += "/" + part;
  }
  return path.empty() ? "/" : path;
}

// The method an exporting line declares: `export [async] function GET(`, `export const GET =`.
std::string exported_method(std::string_view line) {
  line = strings::trim_line(line);
  if (!line.starts_with("export ")) return "";
  line = strings::trim_line(line.substr(7));
  for (std::string_view word : {"async ", "function ", "const ", "let ", "var "})
    if (line.starts_with(word)) line = strings::trim_line(line.substr(word.size()));
  if (line.starts_with("function ")) line = strings::trim_line(line.substr(9));
  for (std::string_view m : HTTP_METHODS)
    if (line.starts_with(m) && line.size() > m.size() &&
        (line[m.size()] == '(' || line[m.size()] == ' ' || line[m.size()] == '=' ||
         line[m.size()] == '<' || line[m.size()] == ':'))
      return std::string(m);
  return "";
}

// Handlers re-exported by name: `export { handler as GET, handler as POST }`.
void reexported_methods(std::string_view line, int n, const std::string& path,
                        std::vector<Route>& out) {
  line = strings::trim_line(line);
  if (!line.starts_with("export {") && !line.starts_with("export{")) return;
  size_t open = line.find('{'), close = line.find('}');
  if (close == std::string_view::npos) return;
  for (const auto& item : plovet::base::split(line.substr(open + 1, close - open - 1), ",")) {
    std::string piece = plovet::base::trim(item);
    size_t as = piece.find(" as ");
    std::string name = as == std::string::npos ? piece : plovet::base::trim(piece.substr(as + 4));
    std::string handler = plovet::base::trim(piece.substr(0, as));
    if (is_http_method(name)) out.push_back({name, path, handler, n, "nextjs"});
  }
}

void app_route(const std::string& path, std::string_view text, std::vector<Route>& out) {
  int n = 0;
  for (std::string_view line : filetext::lines_of(text)) {
    ++n;
    std::string method = exported_method(line);
    if (!method.empty())
      out.push_back({method, path, method, n, "nextjs"});
    else
      reexported_methods(line, n, path, out);
  }
}

// The line of the default export of an API route and the name of its handler.
void pages_route(const std::string& path, std::string_view text, std::vector<Route>& out) {
  int n = 0;
  for (std::string_view line : filetext::lines_of(text)) {
    ++n;
    std::string_view code = strings::trim_line(line);
    if (!code.starts_with("export default")) continue;
    std::string_view rest = strings::trim_line(code.substr(14));
    for (std::string_view word : {"async ", "function "})
      if (rest.starts_with(word)) rest = strings::trim_line(rest.substr(word.size()));
    std::string handler = dotted_name(rest.substr(0, rest.find_first_of("(;<")));
    out.push_back({"ANY", path, handler.empty() ? ANONYMOUS : handler, n, "nextjs"});
    return;
  }
}

}  // namespace

namespace {

// The routes the place of a file makes, in the frameworks that route by files: a Nuxt server
// file's, else Next.js's and Fresh's.
std::vector<Route> file_system_routes(std::string_view path, std::string_view text) {
  std::vector<Route> out = nuxt_server_routes(path, text);
  if (!out.empty()) return out;
  out = nextjs_routes(path, text);
  for (auto& route : fresh_routes(path, text)) out.push_back(std::move(route));
  return out;
}

}  // namespace

const Rules ROUTE_RULES{
    .find = find_routes, .file_system = file_system_routes, .mounted_prefixes = true};

void find_routes(const Lines& lines, std::string_view, std::vector<Route>& out) {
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
        for (std::string_view known : {"app", "router", "server", "api", "routes", "fastify"})
          if (r == known) return true;
        return r.ends_with("Router") || r.ends_with("router") || r.ends_with("App") ||
               r.ends_with("Routes");
      },
      "express",
      &SYNTAX};
  std::vector<std::string> variables = express_variables(lines);
  if (variables.empty()) return verb_calls(lines, express, out);
  CallStyle style = express;
  style.receivers = std::move(variables);
  verb_calls(lines, style, out);
}

std::vector<Route> nextjs_routes(std::string_view file, std::string_view text) {
  std::vector<Route> out;
  std::vector<std::string> parts = plovet::base::split(file, "/");
  std::string name = parts.back();
  std::string stem = name.substr(0, name.find('.'));
  parts.pop_back();
  for (size_t i = 0; i < parts.size(); ++i) {
    std::vector<std::string> below(parts.begin() + static_cast<long>(i) + 1, parts.end());
    if (parts[i] == "app" && stem == "route") {
      app_route(url_path(below), text, out);
      break;
    }
    if (parts[i] == "pages" && !below.empty() && below.front() == "api") {
      if (stem != "index") below.push_back(stem);
      if (!stem.starts_with("_")) pages_route(url_path(below), text, out);
      break;
    }
  }
  return out;
}

}  // namespace talmeq_ostrel::lang::typescript
