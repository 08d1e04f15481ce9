/*
 * Builds the table of tools the query engine offers, each with a name, a description, its
 * parameters and the function that answers it. Paged tools get the shared paging parameters from
 * toolkit appended to their own by with_paging. The table is made once, on the first call to
 * TOOLS(), and the same vector is handed back afterwards. The since parameter of get-hotspots
 * carries is_window as its check and states what it expects.
 */
#include "talmeq_ostrel/tools.hpp"

#include "talmeq_ostrel/toolkit.hpp"

namespace talmeq_ostrel::tools {

namespace {

using engine::Param;
using engine::Tool;
using engine::Type;

// Paging parameters are appended, so a tool's own parameters always come first in its list.
std::vector<Param> with_paging(std::vector<Param> params) {
  for (auto& p : toolkit::paging_params()) params.push_back(std::move(p));
  return params;
}

bool is_window(const Value& v) {
  const std::string& s = v.get_ref<const std::string&>();
  // A window is one to six digits and then a unit: "30d" has size 3, digits "30" and unit 'd', so
  // it passes, while "d" alone or "1234567d" fails; leading zeros are accepted.
  if (s.size() < 2 || s.size() > 7) return false;
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  char unit = s.back();
  return unit == 'd' || unit == 'w' || unit == 'm' || unit == 'y';
}

std::vector<Tool> make_tools() {
  // Tools without paging list their parameters directly; the default "30d" of since passes
  // is_window.
  return {
      {"index-status", "state of the index: status, health, counts", {}, index_status},
      {"list-files", "indexed files, filtered by glob, folder or component (paged: files)",
       with_paging({
           {.name = "include_stats", .type = Type::boolean, .dflt = true, .help = "add each file's symbol count"},
           {.name = "pattern", .help = "path glob (**/ any depth, /** everything below)"},
           {.name = "path", .help = "folder the files lie in"},
           {.name = "component", .help = "component the files belong to"},
       }),
       list_files},
      {"search-symbols", "symbols by name, % matching any run of characters (paged: symbols)",
       with_paging({
           {.name = "query", .required = true, .help = "name pattern"},
           {.name = "kind", .help = "class, interface, type, function, method, ..."},
       }),
       search_symbols},
      {"get-file-symbols", "the symbols of one file",
       {
           {.name = "path", .required = true, .help = "file path relative to the project"},
           {.name = "include_private", .type = Type::boolean, .dflt = true,
            .help = "keep private, protected and _underscore symbols"},
           {.name = "kinds", .type = Type::list, .help = "kinds to keep"},
       },
       get_file_symbols},
      {"get-file-imports", "what one file imports, and which files import it",
       {{.name = "path", .required = true, .help = "file path relative to the project"}},
       get_file_imports},
      {"search-code", "lines matching a text or regular expression (paged: matches)",
       with_paging({
           {.name = "query", .required = true, .help = "text, or expression with --is-regex true"},
           {.name = "is_regex", .type = Type::boolean, .dflt = false, .help = "query is a regular expression"},
           {.name = "source_only", .type = Type::boolean, .dflt = true, .help = "leave documentation out"},
           {.name = "file_pattern", .help = "glob the searched files must match"},
       }),
       search_code},
      {"get-hotspots", "files or components changed most often in git history (paged: hotspots)",
       with_paging({
           {.name = "since", .dflt = "30d", .help = "time window: a number and d, w, m or y",
            .valid = is_window, .expected = "a number followed by d, w, m or y (such as 30d)"},
           {.name = "group_by", .dflt = "file", .help = "file or component", .choices = {"file", "component"}},
       }),
       get_hotspots},
  };
}

}  // namespace

const std::vector<Tool>& TOOLS() {
  // A function-local static is built once, on the first call, with initialisation the language
  // makes thread-safe, and every caller gets the same vector.
  static const std::vector<Tool> tools = make_tools();
  return tools;
}

}  // namespace talmeq_ostrel::tools
