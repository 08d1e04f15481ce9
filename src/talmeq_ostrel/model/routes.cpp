#include "talmeq_ostrel/model/routes.hpp"

#include <algorithm>

#include "talmeq_ostrel/model/routes_text.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"

namespace talmeq_ostrel::routes {

std::vector<Route> extract(std::string_view language, std::string_view text) {
  std::vector<Route> out;
  text::Lines lines = filetext::lines_of(text);
  // Lines in comments, docstrings and strings over several lines declare nothing.
  std::vector<bool> code = codelines::code_lines(language, lines);
  for (size_t i = 0; i < lines.size(); ++i)
    if (!code[i]) lines[i] = {};
  if (language == "python")
    text::python_routes(lines, text, out);
  else if (language == "javascript" || language == "typescript")
    text::script_routes(lines, out);
  else if (language == "java" || language == "kotlin")
    text::spring_routes(lines, out);
  else if (language == "csharp")
    text::aspnet_routes(lines, out);
  else if (language == "go")
    text::go_routes(lines, text, out);
  std::stable_sort(out.begin(), out.end(),
                   [](const Route& a, const Route& b) { return a.line < b.line; });
  return out;
}

}  // namespace talmeq_ostrel::routes
