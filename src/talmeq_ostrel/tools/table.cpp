// The table of tools: each tool's parameters, help, paging and function.

#include "talmeq_ostrel/tools/table.hpp"

#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::tools {

namespace {

using engine::Paging;
using engine::Param;
using engine::Tool;
using engine::Type;

// Appends the shared paging parameters from toolkit::paging_params() after the tool's own ones, so
// a paged tool lists its own parameters first and the paging ones last; the vector is taken by
// value, extended and returned.
std::vector<Param> with_paging(std::vector<Param> params) {
  for (auto& p : toolkit::paging_params()) params.push_back(std::move(p));
  return params;
}

// Validator for get-hotspots' `since`: 2 to 7 characters, every one but the last a decimal digit,
// the last one of d, w, m or y. For example, "30d" passes (digits "30", unit d), "d" fails on
// length, "3.5w" fails on the '.', and "1000000y" (8 characters) fails on length.
bool is_window(const Value& v) {
  const std::string& s = v.get_ref<const std::string&>();
  // The length bounds allow one to six digits before the unit, so the largest window is 999999
  // units.
  if (s.size() < 2 || s.size() > 7) return false;
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  // The unit is case-sensitive: "30D" fails.
  char unit = s.back();
  return unit == 'd' || unit == 'w' || unit == 'm' || unit == 'y';
}

// Validator for relationship_types: every item must equal one of RELATIONSHIPS. An empty list
// passes, and so do repeated kinds.
bool are_relationships(const Value& v) {
  for (const auto& item : v) {
    bool known = false;
    // Compares the JSON item with each C string, so an item that is not a string matches no kind
    // and fails the list.
    for (const char* kind : RELATIONSHIPS) known = known || item == kind;
    if (!known) return false;
  }
  return true;
}

// Both helpers build a required parameter under a fixed name ("fqn" or "path") with the caller's
// help text; the structure and usage tools share them.
Param symbol_param(const char* help) { return {.name = "fqn", .required = true, .help = help}; }
Param file_param(const char* help) { return {.name = "path", .required = true, .help = help}; }

// The index, its files and symbols, text search and history.
std::vector<Tool> file_tools() {
  // Each entry holds the name, a one-line help, the parameters, the function and, for paged tools,
  // a Paging mode and the key of the item array. That key matches the one the function writes its
  // items under (search_symbols answers under "symbols"). A parameter with `valid` also carries
  // `expected`, the wording of what the validator accepts.
  return {
      {"index-status", "state of the index: status, health, counts", {}, index_status},
      {"list-files", "indexed files, filtered by glob, folder or component (paged: files)",
       with_paging({
           {.name = "include_stats",
            .type = Type::boolean,
            .dflt = true,
            .help = "add each file's symbol count"},
           {.name = "pattern", .help = "path glob (**/ any depth, /** everything below)"},
           {.name = "path", .help = "folder the files lie in"},
           {.name = "component", .help = "component the files belong to"},
       }),
       list_files, Paging::in_sql, "files"},
      {"search-symbols", "symbols by name, % matching any run of characters (paged: symbols)",
       with_paging({
           {.name = "query", .required = true, .help = "name pattern"},
           {.name = "kind", .help = "class, interface, type, function, method, ..."},
       }),
       search_symbols, Paging::in_sql, "symbols"},
      {"get-file-symbols",
       "the symbols of one file",
       {
           {.name = "path", .required = true, .help = "file path relative to the project"},
           {.name = "include_private",
            .type = Type::boolean,
            .dflt = true,
            .help = "keep private, protected and _underscore symbols"},
           {.name = "kinds", .type = Type::list, .help = "kinds to keep"},
       },
       get_file_symbols},
      {"get-file-imports",
       "what one file imports, and which files import it",
       {{.name = "path", .required = true, .help = "file path relative to the project"}},
       get_file_imports},
      {"search-code", "lines matching a text or regular expression (paged: matches)",
       with_paging({
           {.name = "query", .required = true, .help = "text, or expression with --is-regex true"},
           {.name = "is_regex",
            .type = Type::boolean,
            .dflt = false,
            .help = "query is a regular expression"},
           {.name = "source_only",
            .type = Type::boolean,
            .dflt = true,
            .help = "leave documentation out"},
           {.name = "file_pattern", .help = "glob the searched files must match"},
       }),
       search_code, Paging::rescan, "matches"},
      {"get-hotspots", "files or components changed most often in git history (paged: hotspots)",
       with_paging({
           {.name = "since",
            .dflt = "30d",
            .help = "time window: a number and d, w, m or y",
            .valid = is_window,
            .expected = "a number followed by d, w, m or y (such as 30d)"},
           {.name = "group_by",
            .dflt = "file",
            .help = "file or component",
            .choices = {"file", "component"}},
       }),
       get_hotspots, Paging::whole_list, "hotspots"},
  };
}

// The structure of the repository: components, imports, types and tests.
std::vector<Tool> structure_tools() {
  // The depth of get-type-hierarchy is bounded 1 to 100 (default 5), much wider than the 1-to-10
  // depths of the caller-following tools.
  return {
      {"get-components",
       "the components of the repository: manifest folders or top-level source folders",
       {},
       get_components},
      {"get-dependencies",
       "imports between components, and the outside modules each imports",
       {{.name = "component", .help = "only the dependencies of this component"}},
       get_dependencies},
      {"find-circular-dependencies",
       "import cycles, one per strongly connected group",
       {{.name = "level",
         .dflt = "component",
         .help = "component or file",
         .choices = {"component", "file"}}},
       find_circular_dependencies},
      {"get-type-hierarchy",
       "ancestors and descendants of a class or interface",
       {
           symbol_param("qualified or plain name of the type"),
           {.name = "direction",
            .dflt = "both",
            .help = "ancestors, descendants or both",
            .choices = {"ancestors", "descendants", "both"}},
           {.name = "depth",
            .type = Type::integer,
            .dflt = 5,
            .help = "levels to follow",
            .min = 1,
            .max = 100},
       },
       get_type_hierarchy},
      {"get-tests-for",
       "the tests of a file: by name and by imports (direct), then indirect",
       {
           file_param("source file path relative to the project"),
           {.name = "include_indirect",
            .type = Type::boolean,
            .dflt = true,
            .help = "add tests that reach the file through other imports"},
       },
       get_tests_for},
      {"get-code-for-test",
       "the code a test file covers",
       {file_param("test file path relative to the project")},
       get_code_for_test},
      {"get-related-files",
       "files related to a file: imports, importers, tests, configuration, siblings",
       {
           file_param("file path relative to the project"),
           {.name = "relationship_types",
            .type = Type::list,
            .help = "kinds to keep: imports, imported_by, test, covers, config, sibling",
            .valid = are_relationships,
            .expected = "a list of imports, imported_by, test, covers, config or sibling"},
       },
       get_related_files},
  };
}

// Where names are used: callers, references, impact, dead code and routes.
std::vector<Tool> usage_tools() {
  // These tools search by name, which is why several are paged whole_list: their functions build
  // every item, as table.hpp states for get_callers, get_references, get_dead_code and
  // get_api_endpoints.
  return {
      {"get-callers", "functions calling a symbol, by name (paged: callers)",
       with_paging({
           symbol_param("qualified or plain name of the function or method"),
           {.name = "depth",
            .type = Type::integer,
            .dflt = 2,
            .help = "levels of callers to follow",
            .min = 1,
            .max = 10},
       }),
       get_callers, Paging::whole_list, "callers"},
      {"get-references", "where a symbol's name occurs (paged: references)",
       with_paging({symbol_param("qualified or plain name of the symbol")}), get_references,
       Paging::whole_list, "references"},
      {"analyze-impact",
       "what a change to a symbol may reach: callers, importing files, tests",
       {
           symbol_param("qualified or plain name of the symbol"),
           {.name = "depth",
            .type = Type::integer,
            .dflt = 3,
            .help = "levels of callers and importers",
            .min = 1,
            .max = 10},
           {.name = "include_tests",
            .type = Type::boolean,
            .dflt = true,
            .help = "list the affected tests"},
       },
       analyze_impact},
      {"get-dead-code", "functions, methods and classes nothing names (paged: symbols)",
       with_paging({{.name = "component", .help = "only symbols of this component"}}),
       get_dead_code, Paging::whole_list, "symbols"},
      {"get-api-endpoints", "HTTP routes declared in the source (paged: endpoints)",
       with_paging({{.name = "kind", .help = "http, or an HTTP method such as GET"}}),
       get_api_endpoints, Paging::whole_list, "endpoints"},
  };
}

// Every tool, in the order the help lists them.
std::vector<Tool> make_tools() {
  // Concatenates the groups in a fixed order: file tools, then structure, then usage. That order
  // is the order the help lists them in.
  std::vector<Tool> tools;
  // Each group function is called once, and its entries are moved out of the temporary vector it
  // returns.
  for (auto group : {file_tools, structure_tools, usage_tools})
    for (auto& tool : group()) tools.push_back(std::move(tool));
  return tools;
}

}  // namespace

// The table is built on the first call, through a function-local static that C++ initialises
// exactly once even under concurrent first calls. Every later call returns the same vector, so
// references and pointers into it stay valid for the rest of the process.
const std::vector<Tool>& TOOLS() {
  static const std::vector<Tool> tools = make_tools();
  return tools;
}

}  // namespace talmeq_ostrel::tools
