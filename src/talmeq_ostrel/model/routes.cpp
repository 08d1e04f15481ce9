// Route finding dispatched over the language table (routes.hpp).

#include "talmeq_ostrel/model/routes.hpp"

#include <algorithm>

#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::routes {

// Returns empty, without reading the text, when the language has no row, no route rules or no line
// finder.
std::vector<Route> extract(std::string_view language, std::string_view text) {
  std::vector<Route> out;
  const languages::Language* row = languages::find(language);
  if (!row || !row->routes || !row->routes->find) return out;
  Lines lines = filetext::lines_of(text);
  // Lines in comments, docstrings and strings over several lines declare nothing.
  std::vector<bool> code = codelines::code_lines(row->syntax, lines);
  // Blanking instead of removing keeps each line at its index, so a route's line number still
  // matches the file.
  for (size_t i = 0; i < lines.size(); ++i)
    if (!code[i]) lines[i] = {};
  // The finder also receives the whole text, with nothing blanked.
  row->routes->find(lines, text, out);
  // The sort is stable, so routes of one line keep the finder's order, such as GET before POST
  // from methods=['GET', 'POST'].
  std::stable_sort(out.begin(), out.end(),
                   [](const Route& a, const Route& b) { return a.line < b.line; });
  return out;
}

std::vector<Route> file_system_routes(std::string_view path, std::string_view language,
                                      std::string_view text) {
  const languages::Language* row = languages::find(language);
  if (!row || !row->routes || !row->routes->file_system) return {};
  return row->routes->file_system(path, text);
}

std::vector<std::string> handler_names(std::string_view language, std::string_view handler) {
  if (handler == ANONYMOUS) return {};
  const languages::Language* row = languages::find(language);
  // A language's own rule wins. Otherwise every identifier counted in the handler text becomes a
  // name, and the counts are not used.
  if (row && row->routes && row->routes->handler_names) return row->routes->handler_names(handler);
  std::vector<std::string> names;
  for (auto& [name, count] : tokens::count_identifiers(handler)) names.push_back(std::move(name));
  return names;
}

}  // namespace talmeq_ostrel::routes
