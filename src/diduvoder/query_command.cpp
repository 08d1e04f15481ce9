/*
 * Builds the table of query tools and the flags each one takes. Each entry holds a name, a help
 * line and a bind function. Given a CLI11 subcommand, bind declares flags bound to a freshly
 * allocated options record and returns a call that invokes the matching IDiscovery member with
 * that record. The flag helpers choose how a field is declared from its type: plain fields show
 * their starting value as the default, bools show true or false, optional strings stay empty when
 * absent, lists split on commas and required flags make parsing fail when missing. The table is
 * built once, the single-answer queries before the paged ones.
 */
#include "query_command.hpp"

#include <memory>
#include <string_view>
#include <utility>

namespace diduvoder::query {
namespace {

// What each flag means, by name.
const char* flag_help(std::string_view flag) {
  // Help text by flag name, in no particular order. Several tools share an entry, such as --fqn or
  // --limit, so one entry serves every command that declares that flag.
  static const std::pair<std::string_view, const char*> kHelp[] = {
      {"--file", "A file, relative to the repository root"},
      {"--kinds", "Symbol kinds to keep, comma-separated"},
      {"--include-private", "Include private and internal symbols: true or false"},
      {"--component", "An architectural component to filter by"},
      {"--fqn", "Fully qualified name of the symbol"},
      {"--depth", "How deep to follow calls, impact or inheritance"},
      {"--include-tests", "Include affected tests: true or false"},
      {"--direction", "ancestors, descendants or both"},
      {"--include-indirect", "Include transitive coverage: true or false"},
      {"--level", "component or file"},
      {"--relationship-types", "Relationship kinds to keep, comma-separated (test, config, ...)"},
      {"--pattern", "Glob on file paths ('**/' any depth of folders)"},
      {"--prefix", "Path prefix of the listed files"},
      {"--include-stats", "Include each file's symbol count: true or false"},
      {"--query", "Symbol-name pattern ('%' matches any run of characters) or search text"},
      {"--kind", "A symbol kind such as class, interface or function"},
      {"--since", "Time window such as 30d or 7d"},
      {"--group-by", "file or component"},
      {"--is-regex", "Take the query as a regular expression: true or false"},
      {"--file-pattern", "Glob on the searched files"},
      {"--source-only", "Leave documentation out: true or false"},
      {"--limit", "Page size; every page is fetched, up to 20"},
  };
  // A linear scan over about twenty pairs in which the first equal name wins.
  for (const auto& [name, help] : kHelp)
    if (name == flag) return help;
  // A flag missing from the table still registers, only with an empty help line.
  return "";
}

// A flag that may be left out: the field keeps its default, which help shows.
template <class T>
void flag(CLI::App& command, const char* name, T& field) {
  // The default shown in help is whatever the field holds at this call, which is the record's
  // initial value from make_shared in tool. For example, a depth field that starts at 3 shows 3.
  command.add_option(name, field, flag_help(name))->capture_default_str();
}

// This non-template overload is chosen over the template for bool fields. It shows the words true
// or false to match the help texts, and a value such as "perhaps" fails parsing.
void flag(CLI::App& command, const char* name, bool& field) {
  command.add_option(name, field, flag_help(name))->default_str(field ? "true" : "false");
}

// A flag whose absence means no value at all.
void flag(CLI::App& command, const char* name, std::optional<std::string>& field) {
  command.add_option(name, field, flag_help(name));
}

// A missing flag makes parse throw a CLI::ParseError before the query can run.
template <class T>
void required_flag(CLI::App& command, const char* name, T& field) {
  command.add_option(name, field, flag_help(name))->required();
}

// The ',' delimiter turns "--kinds class,method" into the two elements class and method. An absent
// flag leaves the whole list as nullopt rather than empty.
void list_flag(CLI::App& command, const char* name,
               std::optional<std::vector<std::string>>& field) {
  command.add_option(name, field, flag_help(name))->delimiter(',');
}

// A query with an options record: `declare` binds the flags to the record's fields.
template <class Options>
QueryTool tool(std::string name, std::string help, void (*declare)(CLI::App&, Options&),
               od::QueryResult (od::IDiscovery::*method)(const Options&)) {
  // The bind lambda copies both pointers, so bind can run once per command it is given.
  return {std::move(name), std::move(help), [declare, method](CLI::App& command) -> QueryCall {
            // The CLI11 options hold references into *options. The returned call shares ownership
            // of the record, so the caller must keep that call alive until parsing is done, or the
            // flags would write into freed memory.
            auto options = std::make_shared<Options>();
            // The flags must be declared before the command line is parsed, because parse writes
            // the flag values into the record through these bindings.
            declare(command, *options);
            // The record is read only when the call runs, so a call made after parse sees the
            // parsed values. A call made before parse sees only the defaults.
            return [options, method](od::IDiscovery& d) { return (d.*method)(*options); };
          }};
}

// A query without parameters.
QueryTool bare_tool(std::string name, std::string help,
                    od::QueryResult (od::IDiscovery::*method)()) {
  // No flags are declared, so any flag given to such a tool is an unknown option and a parse
  // error.
  return {std::move(name), std::move(help), [method](CLI::App&) -> QueryCall {
            return [method](od::IDiscovery& d) { return (d.*method)(); };
          }};
}

// The queries of one record each: the index, a file, the components, a symbol, a test.
void add_single_answer_tools(std::vector<QueryTool>& tools) {
  using namespace od;
  // The push order is the order of QUERY_TOOLS, and a test compares it position by position with
  // index-status first.
  tools.push_back(
      bare_tool("index-status", "The state of the index", &IDiscovery::get_index_status));
  tools.push_back(tool<GetFileSymbolsOptions>(
      "get-file-symbols", "The symbols of one file",
      +[](CLI::App& c, GetFileSymbolsOptions& o) {
        required_flag(c, "--file", o.path);
        list_flag(c, "--kinds", o.kinds);
        flag(c, "--include-private", o.include_private);
      },
      &IDiscovery::get_file_symbols));
  tools.push_back(
      bare_tool("get-components", "The architectural components", &IDiscovery::get_components));
  tools.push_back(tool<GetDependenciesOptions>(
      "get-dependencies", "The dependencies between components",
      +[](CLI::App& c, GetDependenciesOptions& o) { flag(c, "--component", o.component); },
      &IDiscovery::get_dependencies));
  tools.push_back(tool<AnalyzeImpactOptions>(
      "analyze-impact", "What a change of a symbol affects",
      +[](CLI::App& c, AnalyzeImpactOptions& o) {
        required_flag(c, "--fqn", o.fqn);
        flag(c, "--depth", o.depth);
        flag(c, "--include-tests", o.include_tests);
      },
      &IDiscovery::analyze_impact));
  tools.push_back(tool<GetTypeHierarchyOptions>(
      "get-type-hierarchy", "The ancestors and descendants of a class or interface",
      +[](CLI::App& c, GetTypeHierarchyOptions& o) {
        required_flag(c, "--fqn", o.fqn);
        flag(c, "--direction", o.direction);
        flag(c, "--depth", o.depth);
      },
      &IDiscovery::get_type_hierarchy));
  tools.push_back(tool<GetTestsForOptions>(
      "get-tests-for", "The tests of a source file",
      +[](CLI::App& c, GetTestsForOptions& o) {
        required_flag(c, "--file", o.path);
        flag(c, "--include-indirect", o.include_indirect);
      },
      &IDiscovery::get_tests_for));
  tools.push_back(tool<GetCodeForTestOptions>(
      "get-code-for-test", "The code a test file exercises",
      +[](CLI::App& c, GetCodeForTestOptions& o) { required_flag(c, "--file", o.path); },
      &IDiscovery::get_code_for_test));
  tools.push_back(tool<FindCircularDependenciesOptions>(
      "find-circular-dependencies", "Dependency cycles",
      +[](CLI::App& c, FindCircularDependenciesOptions& o) { flag(c, "--level", o.level); },
      &IDiscovery::find_circular_dependencies));
  tools.push_back(tool<GetRelatedFilesOptions>(
      "get-related-files", "The files related to a file",
      +[](CLI::App& c, GetRelatedFilesOptions& o) {
        required_flag(c, "--file", o.path);
        list_flag(c, "--relationship-types", o.relationship_types);
      },
      &IDiscovery::get_related_files));
  tools.push_back(tool<GetFileImportsOptions>(
      "get-file-imports", "The imports of a file",
      +[](CLI::App& c, GetFileImportsOptions& o) { required_flag(c, "--file", o.path); },
      &IDiscovery::get_file_imports));
}

// The paged queries: lists of files, symbols, routes, callers, references, dead code, hotspots
// and matches.
void add_paged_tools(std::vector<QueryTool>& tools) {
  using namespace od;
  tools.push_back(tool<ListFilesOptions>(
      "list-files", "The indexed files",
      +[](CLI::App& c, ListFilesOptions& o) {
        flag(c, "--pattern", o.pattern);
        // The record's field is path, but the flag is spelt --prefix because --path names the
        // project in every discovery command.
        flag(c, "--prefix", o.path);
        flag(c, "--component", o.component);
        flag(c, "--include-stats", o.include_stats);
        flag(c, "--limit", o.limit);
      },
      &IDiscovery::list_files));
  tools.push_back(tool<SearchSymbolsOptions>(
      "search-symbols", "Symbols by name",
      +[](CLI::App& c, SearchSymbolsOptions& o) {
        required_flag(c, "--query", o.query);
        flag(c, "--kind", o.kind);
        flag(c, "--limit", o.limit);
      },
      &IDiscovery::search_symbols));
  tools.push_back(tool<GetApiEndpointsOptions>(
      "get-api-endpoints", "The API endpoints the code declares",
      +[](CLI::App& c, GetApiEndpointsOptions& o) {
        flag(c, "--kind", o.kind);
        flag(c, "--limit", o.limit);
      },
      &IDiscovery::get_api_endpoints));
  tools.push_back(tool<GetCallersOptions>(
      "get-callers", "The callers of a symbol",
      +[](CLI::App& c, GetCallersOptions& o) {
        required_flag(c, "--fqn", o.fqn);
        flag(c, "--depth", o.depth);
        flag(c, "--limit", o.limit);
      },
      &IDiscovery::get_callers));
  tools.push_back(tool<GetReferencesOptions>(
      "get-references", "The references to a symbol",
      +[](CLI::App& c, GetReferencesOptions& o) {
        required_flag(c, "--fqn", o.fqn);
        flag(c, "--limit", o.limit);
      },
      &IDiscovery::get_references));
  tools.push_back(tool<GetDeadCodeOptions>(
      "get-dead-code", "Symbols nothing uses",
      +[](CLI::App& c, GetDeadCodeOptions& o) {
        flag(c, "--component", o.component);
        flag(c, "--limit", o.limit);
      },
      &IDiscovery::get_dead_code));
  tools.push_back(tool<GetHotspotsOptions>(
      "get-hotspots", "The files or components changed most often",
      +[](CLI::App& c, GetHotspotsOptions& o) {
        flag(c, "--since", o.since);
        flag(c, "--group-by", o.group_by);
        flag(c, "--limit", o.limit);
      },
      &IDiscovery::get_hotspots));
  tools.push_back(tool<SearchCodeOptions>(
      "search-code", "Text or a regular expression in the source",
      +[](CLI::App& c, SearchCodeOptions& o) {
        required_flag(c, "--query", o.query);
        flag(c, "--is-regex", o.is_regex);
        flag(c, "--file-pattern", o.file_pattern);
        flag(c, "--source-only", o.source_only);
        flag(c, "--limit", o.limit);
      },
      &IDiscovery::search_code));
}

// The single-answer queries come first and the paged ones after them, which gives the interface
// order the tests check.
std::vector<QueryTool> build_tools() {
  std::vector<QueryTool> tools;
  add_single_answer_tools(tools);
  add_paged_tools(tools);
  return tools;
}

}  // namespace

// The function-local static is built on the first call, with initialization that C++ makes safe
// across threads. The returned reference stays valid for the rest of the program.
const std::vector<QueryTool>& QUERY_TOOLS() {
  static const std::vector<QueryTool> tools = build_tools();
  return tools;
}

}  // namespace diduvoder::query
