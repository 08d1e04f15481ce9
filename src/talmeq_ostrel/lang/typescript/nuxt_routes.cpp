// Nuxt's file-system routes: server endpoints and application pages.

#include "talmeq_ostrel/lang/typescript/nuxt_routes.hpp"

#include <algorithm>
#include <string>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/calltext.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang::typescript {

using routes::Route;

namespace {

// The URL path of the folders `parts` and the file name's stem `stem` (its suffixes removed):
// "index" is the folder itself, route groups "(x)" are no part of it.
std::string url_path(std::string_view prefix, const std::vector<std::string>& parts,
                     std::string_view stem) {
  std::string path(prefix);
  auto add = [&](std::string_view part) {
    if (part.empty() || (part.front() == '(' && part.back() == ')')) return;
    path += "/" + std::string(part);
  };
  for (const auto& part : parts) add(part);
  if (stem != "index") add(stem);
  return path.empty() ? "/" : path;
}

// The file name `name` without its extension and, for a server file, its method suffix, which
// `method` receives upper-cased ("ANY" when it has none).
std::string stem_of(std::string_view name, std::string& method) {
  std::string stem(name.substr(0, name.rfind('.')));
  method = "ANY";
  size_t dot = stem.rfind('.');
  if (dot == std::string::npos) return stem;
  std::string suffix = plovet::base::to_upper(stem.substr(dot + 1));
  if (routes::is_http_method(suffix)) {
    method = suffix;
    stem.resize(dot);
  }
  return stem;
}

// The line of the default export of `text` and the name of the handler it exports: the name
// when it exports one by name, "<anonymous>" for a handler made in place
// (`export default defineEventHandler(...)`); line 0 when it has no default export.
std::pair<int, std::string> default_export(std::string_view text) {
  std::vector<std::string_view> lines = filetext::lines_of(text);
  auto found = std::find_if(lines.begin(), lines.end(), [](std::string_view line) {
    return strings::trim_line(line).starts_with("export default");
  });
  if (found == lines.end()) return {0, ""};
  std::string_view rest = strings::trim_line(strings::trim_line(*found).substr(14));
  std::string name = calltext::dotted_name(rest.substr(0, rest.find_first_of("(;<")));
  bool made_in_place = rest.find('(') != std::string_view::npos;
  int line = static_cast<int>(found - lines.begin()) + 1;
  return {line, name.empty() || made_in_place ? routes::ANONYMOUS : name};
}

bool is_script(std::string_view name) {
  for (std::string_view ext : {".ts", ".js", ".mjs", ".mts", ".cjs"})
    if (name.ends_with(ext)) return true;
  return false;
}

}  // namespace

const routes::Rules PAGE_ROUTE_RULES{.file_system = nuxt_page_routes};

std::vector<Route> nuxt_server_routes(std::string_view path, std::string_view text) {
  std::vector<std::string> parts = plovet::base::split(path, "/");
  std::string name = parts.back();
  parts.pop_back();
  if (!is_script(name) || name.ends_with(".d.ts")) return {};
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] != "server" || (parts[i + 1] != "api" && parts[i + 1] != "routes")) continue;
    auto [line, handler] = default_export(text);
    if (line == 0) return {};
    std::string method;
    std::string stem = stem_of(name, method);
    std::vector<std::string> below(parts.begin() + static_cast<long>(i) + 2, parts.end());
    std::string prefix = parts[i + 1] == "api" ? "/api" : "";
    return {{method, url_path(prefix, below, stem), handler, line, "nuxt"}};
  }
  return {};
}

std::vector<Route> nuxt_page_routes(std::string_view path, std::string_view) {
  std::vector<std::string> parts = plovet::base::split(path, "/");
  std::string name = parts.back();
  parts.pop_back();
  if (!name.ends_with(".vue")) return {};
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] != "pages") continue;
    std::string stem = name.substr(0, name.size() - 4);
    for (std::string_view mode : {".client", ".server"})
      if (stem.ends_with(mode)) stem.resize(stem.size() - mode.size());
    std::vector<std::string> below(parts.begin() + static_cast<long>(i) + 1, parts.end());
    return {{"GET", url_path("", below, stem), stem, 1, "nuxt"}};
  }
  return {};
}

}  // namespace talmeq_ostrel::lang::typescript
