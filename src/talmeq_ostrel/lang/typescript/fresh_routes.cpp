// File-system routes under a `routes/` folder (fresh_routes.hpp).

#include "talmeq_ostrel/lang/typescript/fresh_routes.hpp"

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::typescript {

using routes::Route;

namespace {

constexpr std::string_view kScriptExtensions[] = {".ts", ".tsx", ".js", ".jsx", ".mts", ".mjs"};

// The URL path of the parts of a file's path below `routes/` (its name without extension last);
// nullopt for a file that serves no route (a special file, one in a private group, a test).
std::optional<std::string> url_path(const std::vector<std::string>& parts) {
  std::string path;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty()) return std::nullopt;
    bool group = part.front() == '(' && part.back() == ')';
    if (group && part.size() > 1 && part[1] == '_') return std::nullopt;
    if (part.front() == '_') return std::nullopt;
    if (group || (i + 1 == parts.size() && part == "index")) continue;
    path += "/" + part;
  }
  return path.empty() ? "/" : path;
}

// The name an exporting line gives its handler: "handler" for `export const handler =`, `export
// [async] function handler(`, the same with `handlers`; "" for any other line.
std::string_view exported_handler(std::string_view line) {
  if (!starts_word(line, "export")) return "";
  line = strings::trim_front(line.substr(6));
  for (std::string_view word : {"const", "let", "var", "async", "function"})
    if (starts_word(line, word)) line = strings::trim_front(line.substr(word.size()));
  if (starts_word(line, "function")) line = strings::trim_front(line.substr(8));
  std::string_view name = tokens::leading_identifier(line);
  return name == "handler" || name == "handlers" ? name : "";
}

// The HTTP method a line of a handler object declares (`GET(ctx) {`, `async POST(`, `PUT: `).
std::string_view declared_method(std::string_view line) {
  if (starts_word(line, "async")) line = strings::trim_front(line.substr(5));
  std::string_view name = tokens::leading_identifier(line);
  if (!routes::is_http_method(name)) return "";
  std::string_view after = strings::trim_front(line.substr(name.size()));
  return after.starts_with("(") || after.starts_with(":") || after.starts_with("<") ? name : "";
}

// The name of a default export (`export default function Page(`, `export default Page;`,
// `export default define.page(function Page(`); ANONYMOUS when it names none.
std::string default_export(std::string_view line) {
  std::string_view rest = strings::trim_front(line.substr(line.find("default") + 7));
  size_t function = rest.find("function ");
  if (function != std::string_view::npos)
    rest = strings::trim_front(rest.substr(function + 9));
  else if (rest.find('(') != std::string_view::npos)
    return routes::ANONYMOUS;
  std::string_view name = tokens::leading_identifier(rest);
  return name.empty() || name == "class" ? std::string(routes::ANONYMOUS) : std::string(name);
}

}  // namespace

bool in_routes_folder(std::string_view path) {
  return path.starts_with("routes/") || path.find("/routes/") != std::string_view::npos;
}

std::vector<Route> fresh_routes(std::string_view file, std::string_view text) {
  std::vector<Route> out;
  std::string extension = paths::extension_of(file);
  bool script = false;
  for (auto e : kScriptExtensions) script = script || extension == e;
  size_t at = file.starts_with("routes/") ? 0 : file.rfind("/routes/");
  if (!script || at == std::string_view::npos) return out;
  std::string_view below = file.substr(at == 0 ? 7 : at + 8);
  std::vector<std::string> parts = plovet::base::split(below, "/");
  std::string& name = parts.back();
  if (name.find("_test.") != std::string::npos || name.find(".test.") != std::string::npos)
    return out;
  name = name.substr(0, name.size() - extension.size());
  auto path = url_path(parts);
  if (!path) return out;
  std::vector<std::string_view> lines = filetext::lines_of(text);
  int handler_line = 0, default_line = 0;
  std::string page;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = strings::trim_line(lines[i]);
    int n = static_cast<int>(i + 1);
    if (!handler_line && !exported_handler(line).empty()) handler_line = n;
    if (!default_line && line.starts_with("export default")) {
      default_line = n;
      page = default_export(line);
    }
    if (std::string_view method = declared_method(line); handler_line && !method.empty())
      out.push_back({std::string(method), *path, "handler", n, "fresh"});
  }
  if (handler_line && out.empty()) out.push_back({"ANY", *path, "handler", handler_line, "fresh"});
  bool jsx = extension == ".tsx" || extension == ".jsx";
  if (!handler_line && default_line && jsx)
    out.push_back({"GET", *path, page, default_line, "fresh"});
  return out;
}

}  // namespace talmeq_ostrel::lang::typescript
