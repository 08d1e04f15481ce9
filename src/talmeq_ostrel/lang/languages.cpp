// The rows of the language table and the lookups over them.

#include "talmeq_ostrel/lang/languages.hpp"

#include <array>
#include <unordered_map>

#include "talmeq_ostrel/lang/c/imports.hpp"
#include "talmeq_ostrel/lang/c/public_headers.hpp"
#include "talmeq_ostrel/lang/c/symbols.hpp"
#include "talmeq_ostrel/lang/c/uses.hpp"
#include "talmeq_ostrel/lang/common/built_names.hpp"
#include "talmeq_ostrel/lang/csharp/imports.hpp"
#include "talmeq_ostrel/lang/csharp/routes.hpp"
#include "talmeq_ostrel/lang/csharp/symbols.hpp"
#include "talmeq_ostrel/lang/csharp/syntax.hpp"
#include "talmeq_ostrel/lang/elixir/discovery.hpp"
#include "talmeq_ostrel/lang/elixir/imports.hpp"
#include "talmeq_ostrel/lang/elixir/names.hpp"
#include "talmeq_ostrel/lang/elixir/routes.hpp"
#include "talmeq_ostrel/lang/elixir/symbols.hpp"
#include "talmeq_ostrel/lang/elixir/syntax.hpp"
#include "talmeq_ostrel/lang/go/imports.hpp"
#include "talmeq_ostrel/lang/go/routes.hpp"
#include "talmeq_ostrel/lang/go/symbols.hpp"
#include "talmeq_ostrel/lang/go/syntax.hpp"
#include "talmeq_ostrel/lang/java/discovery.hpp"
#include "talmeq_ostrel/lang/java/imports.hpp"
#include "talmeq_ostrel/lang/java/routes.hpp"
#include "talmeq_ostrel/lang/java/symbols.hpp"
#include "talmeq_ostrel/lang/java/syntax.hpp"
#include "talmeq_ostrel/lang/kotlin/imports.hpp"
#include "talmeq_ostrel/lang/kotlin/symbols.hpp"
#include "talmeq_ostrel/lang/php/discovery.hpp"
#include "talmeq_ostrel/lang/php/imports.hpp"
#include "talmeq_ostrel/lang/php/routes.hpp"
#include "talmeq_ostrel/lang/php/symbols.hpp"
#include "talmeq_ostrel/lang/php/syntax.hpp"
#include "talmeq_ostrel/lang/python/discovery.hpp"
#include "talmeq_ostrel/lang/python/django.hpp"
#include "talmeq_ostrel/lang/python/django_settings.hpp"
#include "talmeq_ostrel/lang/python/imports.hpp"
#include "talmeq_ostrel/lang/python/library.hpp"
#include "talmeq_ostrel/lang/python/routes.hpp"
#include "talmeq_ostrel/lang/python/symbols.hpp"
#include "talmeq_ostrel/lang/python/syntax.hpp"
#include "talmeq_ostrel/lang/ruby/associations.hpp"
#include "talmeq_ostrel/lang/ruby/imports.hpp"
#include "talmeq_ostrel/lang/ruby/names.hpp"
#include "talmeq_ostrel/lang/ruby/routes.hpp"
#include "talmeq_ostrel/lang/ruby/symbols.hpp"
#include "talmeq_ostrel/lang/ruby/syntax.hpp"
#include "talmeq_ostrel/lang/rust/imports.hpp"
#include "talmeq_ostrel/lang/rust/symbols.hpp"
#include "talmeq_ostrel/lang/scala/grammar.hpp"
#include "talmeq_ostrel/lang/scala/imports.hpp"
#include "talmeq_ostrel/lang/scala/sbt.hpp"
#include "talmeq_ostrel/lang/scala/symbols.hpp"
#include "talmeq_ostrel/lang/sfc/grammar.hpp"
#include "talmeq_ostrel/lang/swift/discovery.hpp"
#include "talmeq_ostrel/lang/swift/grammar.hpp"
#include "talmeq_ostrel/lang/swift/imports.hpp"
#include "talmeq_ostrel/lang/swift/packages.hpp"
#include "talmeq_ostrel/lang/typescript/discovery.hpp"
#include "talmeq_ostrel/lang/typescript/imports.hpp"
#include "talmeq_ostrel/lang/typescript/nuxt_autoimports.hpp"
#include "talmeq_ostrel/lang/typescript/nuxt_routes.hpp"
#include "talmeq_ostrel/lang/typescript/published.hpp"
#include "talmeq_ostrel/lang/typescript/routes.hpp"
#include "talmeq_ostrel/lang/typescript/stimulus.hpp"
#include "talmeq_ostrel/lang/typescript/symbols.hpp"
#include "talmeq_ostrel/lang/typescript/syntax.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::languages {

namespace {

// Python and the script languages of the web: rows with their own readers.
std::vector<Language> script_rows() {
  // The rows use designated initializers, which C++ requires in the order the members of Language
  // are declared, so a field added to a row must sit at its declared place; every field a row
  // leaves out keeps the value Language gives it. Javascript shares TypeScript's syntax, route and
  // import rules and differs only in its symbol rules, extensions and test suffixes.
  return {
      {.name = "python",
       .extensions = {".py", ".pyx", ".pyi"},
       .programming = true,
       .ctags_parser = "Python",
       .ctags_maps = {".pyi"},
       .syntax = &lang::python::SYNTAX,
       .routes = &lang::python::ROUTE_RULES,
       .symbols = &lang::python::SYMBOL_RULES,
       .test_names = {{"test_", ".py"}, {"", "_test.py"}},
       .test_file_names = {"tests.py"},
       .migration_folders = {"migrations/"},
       .package_files = {"__init__.py"},
       .imports = &lang::python::IMPORT_RULES,
       .unwritten_uses = {lang::name_beginnings, lang::python::settings_named_classes},
       .discovered = lang::python::discovered,
       .published = lang::python::published,
       .units = &lang::python::UNIT_RULES,
       .manifests = {"pyproject.toml", "setup.py"},
       .runtime_entry_points = {"main"}},
      {.name = "typescript",
       .extensions = {".ts", ".tsx", ".mts", ".cts"},
       .programming = true,
       .ctags_parser = "TypeScript",
       .ctags_maps = {".tsx", ".mts", ".cts"},
       .syntax = &lang::typescript::SYNTAX,
       .routes = &lang::typescript::ROUTE_RULES,
       .symbols = &lang::typescript::SYMBOL_RULES,
       .test_names = {{"", ".test.ts"},
                      {"", ".spec.ts"},
                      {"", ".test.tsx"},
                      {"", ".spec.tsx"},
                      {"", "_test.ts"},
                      {"", "_test.tsx"}},
       .migration_folders = {"migrations/"},
       .imports = &lang::typescript::IMPORT_RULES,
       .unwritten_uses = {lang::name_beginnings},
       .discovered = lang::typescript::discovered,
       .published = lang::typescript::published,
       .manifests = {"package.json", "deno.json", "deno.jsonc"},
       .runtime_entry_points = {"constructor"}},
      {.name = "javascript",
       .extensions = {".js", ".jsx", ".mjs", ".cjs"},
       .programming = true,
       .ctags_parser = "JavaScript",
       .ctags_maps = {".jsx", ".mjs", ".cjs"},
       .syntax = &lang::typescript::SYNTAX,
       .routes = &lang::typescript::ROUTE_RULES,
       .symbols = &lang::typescript::JAVASCRIPT_SYMBOL_RULES,
       .test_names = {{"", ".test.js"},
                      {"", ".spec.js"},
                      {"", ".test.jsx"},
                      {"", ".spec.jsx"},
                      {"", "_test.js"},
                      {"", "_test.jsx"}},
       .migration_folders = {"migrations/"},
       .imports = &lang::typescript::IMPORT_RULES,
       .unwritten_uses = {lang::name_beginnings},
       .discovered = lang::typescript::discovered,
       .published = lang::typescript::published,
       .manifests = {"package.json"},
       .runtime_entry_points = {"constructor"}},
  };
}

// Go and Rust.
std::vector<Language> go_and_rust_rows() {
  // Go alone sets same_package to folder and implements_by_methods; Rust names no syntax or route
  // rules, so its row carries only symbols, imports, manifests and entry points.
  return {
      {.name = "go",
       .extensions = {".go"},
       .programming = true,
       .ctags_parser = "Go",
       .syntax = &lang::go::SYNTAX,
       .routes = &lang::go::ROUTE_RULES,
       .symbols = &lang::go::SYMBOL_RULES,
       .test_names = {{"", "_test.go"}},
       .imports = &lang::go::IMPORT_RULES,
       .same_package = lang::SamePackage::folder,
       .identifiers = {.type_arguments = true},
       .implements_by_methods = true,
       .manifests = {"go.mod"},
       .manifest_holds_folders = true,
       .runtime_entry_points = {"main", "init"}},
      {.name = "rust",
       .extensions = {".rs"},
       .programming = true,
       .ctags_parser = "Rust",
       .symbols = &lang::rust::SYMBOL_RULES,
       .test_names = {{"", "_test.rs"}},
       .imports = &lang::rust::IMPORT_RULES,
       .manifests = {"Cargo.toml"},
       .runtime_entry_points = {"main"}},
  };
}

// The JVM languages and C#.
std::vector<Language> jvm_and_dotnet_rows() {
  // Kotlin reuses Java's syntax and route rules but has its own symbol and import rules. Java
  // lists "build.gradle" and "build.gradle.kts" too and comes first, so manifest_row gives Java
  // for either file. Scala names a grammar and no ctags parser, so reader_of gives it
  // Reader::grammar.
  return {
      {.name = "java",
       .extensions = {".java"},
       .programming = true,
       .ctags_parser = "Java",
       .syntax = &lang::java::SYNTAX,
       .routes = &lang::java::ROUTE_RULES,
       .symbols = &lang::java::SYMBOL_RULES,
       .test_names = {{"", "Test.java"}, {"", "Tests.java"}, {"", "Spec.java"}},
       .imports = &lang::java::IMPORT_RULES,
       .same_package = lang::SamePackage::declared,
       .discovered = lang::java::discovered,
       .manifests = {"pom.xml", "build.gradle", "build.gradle.kts"},
       .runtime_entry_points = {"main", "Main"}},
      {.name = "kotlin",
       .extensions = {".kt", ".kts"},
       .programming = true,
       .ctags_parser = "Kotlin",
       .syntax = &lang::java::SYNTAX,
       .routes = &lang::java::ROUTE_RULES,
       .symbols = &lang::kotlin::SYMBOL_RULES,
       .test_names = {{"", "Test.kt"}},
       .imports = &lang::kotlin::IMPORT_RULES,
       .same_package = lang::SamePackage::declared,
       .manifests = {"build.gradle.kts", "build.gradle"},
       .runtime_entry_points = {"main", "Main"}},
      {.name = "scala",
       .extensions = {".scala"},
       .programming = true,
       .grammar = &lang::scala::GRAMMAR,
       .symbols = &lang::scala::SYMBOL_RULES,
       .test_names = {{"", "Spec.scala"}, {"", "Test.scala"}, {"", "Suite.scala"}},
       .imports = &lang::scala::IMPORT_RULES,
       .units = &lang::scala::UNIT_RULES,
       .manifests = {"build.sbt"},
       .runtime_entry_points = {"main", "Main"}},
      {.name = "csharp",
       .extensions = {".cs"},
       .programming = true,
       .ctags_parser = "C#",
       .syntax = &lang::csharp::SYNTAX,
       .routes = &lang::csharp::ROUTE_RULES,
       .symbols = &lang::csharp::SYMBOL_RULES,
       .test_names = {{"", "Test.cs"}, {"", "Tests.cs"}},
       .migration_folders = {"Migrations/"},
       .imports = &lang::csharp::IMPORT_RULES,
       .same_package = lang::SamePackage::declared,
       .manifests = {"*.csproj"},
       .runtime_entry_points = {"Main"}},
  };
}

// The C family, Ruby and PHP.
std::vector<Language> c_ruby_php_rows() {
  // C++ comes before C in the table, so manifest_row("CMakeLists.txt") gives the C++ row. ".h" is
  // an extension of C only, so of_path("x.h") gives C, while C++ still lists ".h" among its header
  // extensions; header_paths("a.cpp") therefore lists "a.h", "a.hpp", "a.hh" and "a.hxx".
  return {
      {.name = "cpp",
       .extensions = {".cpp", ".cc", ".cxx", ".hpp", ".hh", ".hxx"},
       .programming = true,
       .ctags_parser = "C++",
       .symbols = &lang::c::SYMBOL_RULES,
       .test_names =
           {{"", "_test.cpp"}, {"", "_test.cc"}, {"", "_unittest.cpp"}, {"", "_unittest.cc"}},
       .imports = &lang::c::IMPORT_RULES,
       .namespace_separator = "::",
       .unwritten_uses = {lang::c::unwritten_uses},
       .published = lang::c::published,
       .manifests = {"CMakeLists.txt"},
       .runtime_entry_points = {"main", "wmain", "WinMain", "DllMain"},
       .ctags_extra_kinds = "p",
       .header_extensions = {".h", ".hpp", ".hh", ".hxx"}},
      {.name = "c",
       .extensions = {".h", ".c"},
       .programming = true,
       .ctags_parser = "C",
       .symbols = &lang::c::SYMBOL_RULES,
       .test_names = {{"", "_test.c"}, {"test_", ".c"}},
       .imports = &lang::c::IMPORT_RULES,
       .namespace_separator = "::",
       .unwritten_uses = {lang::c::unwritten_uses},
       .published = lang::c::published,
       .manifests = {"CMakeLists.txt"},
       .runtime_entry_points = {"main", "wmain", "WinMain", "DllMain"},
       .ctags_extra_kinds = "p",
       .header_extensions = {".h"}},
      {.name = "ruby",
       .extensions = {".rb", ".rake", ".jbuilder"},
       .file_names = {"Gemfile", "Rakefile"},
       .programming = true,
       .ctags_parser = "Ruby",
       .ctags_maps = {".rake", ".jbuilder"},
       .syntax = &lang::ruby::SYNTAX,
       .routes = &lang::ruby::ROUTE_RULES,
       .symbols = &lang::ruby::SYMBOL_RULES,
       .test_names = {{"", "_spec.rb"}, {"", "_test.rb"}},
       .migration_folders = {"db/migrate/"},
       .imports = &lang::ruby::IMPORT_RULES,
       .namespace_separator = lang::ruby::NAMESPACE_SEPARATOR,
       .identifiers = lang::ruby::IDENTIFIERS,
       .modules_are_types = true,
       .unwritten_uses = {lang::ruby::association_uses, lang::typescript::stimulus_uses,
                          lang::name_beginnings},
       .manifests = {"Gemfile"},
       .runtime_entry_points = {"initialize"}},
      {.name = "php",
       .extensions = {".php"},
       .programming = true,
       .ctags_parser = "PHP",
       .syntax = &lang::php::SYNTAX,
       .routes = &lang::php::ROUTE_RULES,
       .symbols = &lang::php::SYMBOL_RULES,
       .test_names = {{"", "Test.php"}},
       .migration_folders = {"database/migrations/", "migrations/"},
       .imports = &lang::php::IMPORT_RULES,
       .namespace_separator = "\\",
       .unwritten_uses = {lang::php::accessor_uses, lang::typescript::stimulus_uses,
                          lang::name_beginnings, lang::php::own_namespace_uses},
       .discovered = lang::php::discovered,
       .manifests = {"composer.json"}},
  };
}

// Programming languages known by name, extension and ctags parser, with few readers of their own.
std::vector<Language> other_programming_rows() {
  // Swift, Vue and Svelte name a grammar and no ctags parser; Groovy names neither, so reader_of
  // gives it Reader::none although it is marked as programming. Rows holding only a name,
  // extensions and a ctags parser get their symbols from ctags alone.
  return {
      {.name = "swift",
       .extensions = {".swift"},
       .programming = true,
       .grammar = &lang::swift::GRAMMAR,
       .symbols = &lang::swift::SYMBOL_RULES,
       .test_names = {{"", "Tests.swift"}, {"", "Test.swift"}},
       .imports = &lang::swift::IMPORT_RULES,
       .discovered = lang::swift::discovered,
       .units = &lang::swift::UNIT_RULES,
       .manifests = {"Package.swift"},
       .runtime_entry_points = {"main"}},
      {.name = "elixir",
       .extensions = {".ex", ".exs"},
       .programming = true,
       .ctags_parser = "Elixir",
       .syntax = &lang::elixir::SYNTAX,
       .routes = &lang::elixir::ROUTE_RULES,
       .symbols = &lang::elixir::SYMBOL_RULES,
       .test_names = {{"", "_test.exs", ".ex"}},
       .imports = &lang::elixir::IMPORT_RULES,
       .identifiers = lang::elixir::IDENTIFIERS,
       .modules_are_types = true,
       .discovered = lang::elixir::discovered,
       .manifests = {"mix.exs"}},
      {.name = "erlang",
       .extensions = {".erl", ".hrl"},
       .programming = true,
       .ctags_parser = "Erlang"},
      {.name = "haskell", .extensions = {".hs"}, .programming = true, .ctags_parser = "Haskell"},
      {.name = "lua", .extensions = {".lua"}, .programming = true, .ctags_parser = "Lua"},
      {.name = "r", .extensions = {".r"}, .programming = true, .ctags_parser = "R"},
      {.name = "shell",
       .extensions = {".sh", ".bash", ".zsh"},
       .programming = true,
       .ctags_parser = "Sh"},
      {.name = "sql", .extensions = {".sql"}, .programming = true, .ctags_parser = "SQL"},
      {.name = "vue",
       .extensions = {".vue"},
       .programming = true,
       .grammar = &lang::sfc::GRAMMAR,
       .routes = &lang::typescript::PAGE_ROUTE_RULES,
       .imports = &lang::typescript::IMPORT_RULES,
       .unwritten_uses = {lang::typescript::nuxt::template_component_uses,
                          lang::sfc::directive_uses}},
      {.name = "svelte",
       .extensions = {".svelte"},
       .programming = true,
       .grammar = &lang::sfc::GRAMMAR,
       .imports = &lang::typescript::IMPORT_RULES},
      {.name = "perl", .extensions = {".pl", ".pm"}, .programming = true, .ctags_parser = "Perl"},
      {.name = "groovy",
       .extensions = {".groovy", ".gradle"},
       .file_names = {"Jenkinsfile"},
       .programming = true,
       .imports = &lang::java::IMPORT_RULES},
      // More scripting and programming languages: their names are counted as uses (a test suite
      // in Tcl calls the C it tests), their symbols read where ctags has a parser.
      {.name = "tcl", .extensions = {".tcl", ".tk"}, .programming = true, .ctags_parser = "Tcl"},
      {.name = "awk", .extensions = {".awk"}, .programming = true, .ctags_parser = "Awk"},
      {.name = "powershell",
       .extensions = {".ps1", ".psm1"},
       .programming = true,
       .ctags_parser = "PowerShell"},
      {.name = "batch",
       .extensions = {".bat", ".cmd"},
       .programming = true,
       .ctags_parser = "DosBatch"},
      {.name = "vim", .extensions = {".vim"}, .programming = true, .ctags_parser = "Vim"},
      {.name = "clojure",
       .extensions = {".clj", ".cljs", ".cljc"},
       .programming = true,
       .ctags_parser = "Clojure"},
  };
}

// Data and documentation languages the census knows as such, and Ruby's view templates.
std::vector<Language> data_and_documentation_rows() {
  // These rows leave programming unset; names_code marks those whose text is still searched for
  // names of code, so names_code("markdown") and names_code("css") are false. Dockerfile has no
  // extensions and is found by exact file name or by the "Dockerfile." prefix.
  return {
      {.name = "json", .extensions = {".json"}, .names_code = true},
      {.name = "yaml", .extensions = {".yaml", ".yml"}, .names_code = true},
      {.name = "markdown", .extensions = {".md", ".markdown"}},
      // HTML files and templates (Django's, Jinja's, ...).
      // Phoenix's templates (HEEx, EEx, LEEx): `<.package_card ...>` calls a function component.
      {.name = "eex", .extensions = {".heex", ".eex", ".leex"}, .names_code = true},
      // Apple's property lists and entitlements: an extension's Info.plist names its principal
      // class (`$(PRODUCT_MODULE_NAME).ShareViewController`).
      {.name = "plist", .extensions = {".plist", ".entitlements"}, .names_code = true},
      // Go's text/template and html/template files: `{{.SemVer}}` calls a method by its name.
      {.name = "gotemplate", .extensions = {".tmpl", ".gotmpl", ".gohtml"}, .names_code = true},
      {.name = "html",
       .extensions = {".html", ".htm"},
       .names_code = true,
       .unwritten_uses = {lang::typescript::stimulus_uses}},
      {.name = "razor", .extensions = {".cshtml", ".razor"}, .names_code = true},
      // Ruby's view templates: their names are Ruby's.
      {.name = "erb",
       .extensions = {".erb"},
       .names_code = true,
       .identifiers = lang::ruby::IDENTIFIERS,
       .unwritten_uses = {lang::typescript::stimulus_uses}},
      {.name = "haml",
       .extensions = {".haml"},
       .names_code = true,
       .identifiers = lang::ruby::IDENTIFIERS,
       .unwritten_uses = {lang::typescript::stimulus_uses}},
      {.name = "slim",
       .extensions = {".slim"},
       .names_code = true,
       .identifiers = lang::ruby::IDENTIFIERS,
       .unwritten_uses = {lang::typescript::stimulus_uses}},
      {.name = "css", .extensions = {".css", ".scss", ".sass", ".less"}},
      {.name = "toml", .extensions = {".toml"}, .names_code = true},
      {.name = "xml", .extensions = {".xml"}, .names_code = true},
      {.name = "ini", .extensions = {".ini", ".cfg"}, .names_code = true},
      {.name = "properties", .extensions = {".properties"}, .names_code = true},
      {.name = "makefile",
       .extensions = {".mk"},
       .file_names = {"Makefile", "makefile", "GNUmakefile"}},
      {.name = "dockerfile",
       .file_names = {"Dockerfile", "Containerfile"},
       .file_name_prefixes = {"Dockerfile."}},
      {.name = "gitignore", .file_names = {".gitignore"}},
      {.name = "gitattributes", .file_names = {".gitattributes"}},
  };
}

// Every row: the programming languages first, in the census's order, then data and documentation.
std::vector<Language> make_table() {
  // The order of the parts is the order of the table, which every first-match lookup below depends
  // on: first_row, manifest_row, the maps of rows_by_name, programming_languages and sql_names.
  std::vector<Language> table;
  // Each part builds its vector anew on the call, and its rows are moved out of that temporary
  // into the table.
  for (auto part : {script_rows, go_and_rust_rows, jvm_and_dotnet_rows, c_ruby_php_rows,
                    other_programming_rows, data_and_documentation_rows})
    for (Language& row : part()) table.push_back(std::move(row));
  // Built once, through LANGUAGES(), whose static holds the result for the rest of the program.
  return table;
}

// Documentation by extension, checked apart from the table: ".rst", ".txt" and ".adoc" belong to
// no row, yet is_documentation still counts them.
constexpr std::array<std::string_view, 5> kDocumentation{".md", ".markdown", ".rst", ".txt",
                                                         ".adoc"};

// A linear scan in table order, so the row returned is the earliest that matches; nullptr when
// none does.
template <typename Match>
const Language* first_row(Match match) {
  for (const auto& row : LANGUAGES())
    if (match(row)) return &row;
  return nullptr;
}

// A linear comparison, enough for the short lists of a row (extensions, package files, entry
// points).
bool holds(const std::vector<std::string_view>& list, std::string_view value) {
  for (auto item : list)
    if (item == value) return true;
  // An empty list holds nothing, so a row without such a list answers false.
  return false;
}

// The first row of each file name and of each extension, so that of_path, asked for every file of
// a tree and for every candidate of the dead-code analysis, looks each up once rather than
// comparing it with every name of every row.
struct RowsByName {
  // The keys are views of names held by the rows of the static table, which lives as long as the
  // program, so the views stay valid.
  std::unordered_map<std::string_view, const Language*> file_names, extensions;
};

// Built on the first call, after LANGUAGES() has built the table, and reused by every later call.
const RowsByName& rows_by_name() {
  static const RowsByName rows = [] {
    RowsByName out;
    for (const auto& row : LANGUAGES()) {
      // emplace keeps the first row given a key, so a name or extension listed in two rows would
      // map to the earlier one, matching first_row's order.
      for (auto name : row.file_names) out.file_names.emplace(name, &row);
      for (auto ext : row.extensions) out.extensions.emplace(ext, &row);
    }
    return out;
  }();
  // Answers for file names and extensions only; prefixes have no map and are matched by a scan in
  // of_path.
  return rows;
}

}  // namespace

// The table is made on the first call and held for the rest of the program, so the row pointers
// the lookups return stay valid.
const std::vector<Language>& LANGUAGES() {
  static const std::vector<Language> table = make_table();
  return table;
}

// A ctags parser takes precedence over a grammar when a row names both; a row with neither gets
// Reader::none, e.g. Groovy.
Reader reader_of(const Language& row) {
  if (!row.ctags_parser.empty()) return Reader::ctags;
  return row.grammar ? Reader::grammar : Reader::none;
}

// Every enumerator has a case; the final return also covers a value outside the enumeration.
std::string_view reader_name(Reader reader) {
  switch (reader) {
    case Reader::ctags: return "ctags";
    case Reader::grammar: return "tree-sitter";
    case Reader::none: break;
  }
  return "none";
}

// An empty name is answered at once, with no scan; otherwise the first row whose name equals it,
// or nullptr.
const Language* find(std::string_view name) {
  if (name.empty()) return nullptr;
  return first_row([&](const Language& row) { return row.name == name; });
}

// The file name is tried before the extension: "Gemfile" is Ruby through file_names, and
// "Dockerfile.dev" has no row by name but matches the "Dockerfile." prefix.
const Language* of_path(std::string_view path) {
  std::string_view name = paths::file_name(path);
  const RowsByName& rows = rows_by_name();
  if (auto row = rows.file_names.find(name); row != rows.file_names.end()) return row->second;
  auto by_prefix = [&](const Language& r) {
    for (auto prefix : r.file_name_prefixes)
      if (name.starts_with(prefix)) return true;
    return false;
  };
  // The prefix scan goes in table order, so the first row with a matching prefix wins.
  if (auto row = first_row(by_prefix)) return row;
  // The table's extensions carry their leading dot, so a lookup only matches an extension given
  // with it.
  std::string ext = paths::extension_of(path);
  // A path with no extension and no known name or prefix (e.g. "LICENSE") has no row.
  if (ext.empty()) return nullptr;
  auto row = rows.extensions.find(ext);
  return row == rows.extensions.end() ? nullptr : row->second;
}

// The empty string stands for a path of no known language.
std::string language_of(std::string_view path) {
  const Language* row = of_path(path);
  return row ? std::string(row->name) : "";
}

// Header paths beside a source file: the path with its extension replaced by each header extension
// of its row. Empty for an unknown path, a path with no extension, or one that already is a
// header: header_paths("x/a.c") is {"x/a.h"}, header_paths("x/a.hpp") is {}.
std::vector<std::string> header_paths(std::string_view path) {
  const Language* row = of_path(path);
  std::string extension = paths::extension_of(path);
  std::vector<std::string> out;
  if (!row || extension.empty() || holds(row->header_extensions, extension)) return out;
  // The stem keeps the folder and everything up to the extension: "x/a.c" minus ".c" is "x/a".
  std::string stem(path.substr(0, path.size() - extension.size()));
  for (auto header : row->header_extensions) out.push_back(stem + std::string(header));
  return out;
}

// False for a name no row has, as for a row not marked programming such as "json".
bool is_programming(std::string_view language) {
  const Language* row = find(language);
  return row && row->programming;
}

// Finds the row by path and then defers to the overload taking the row, for callers that have not
// looked it up already.
bool in_migration_folder(std::string_view path) { return in_migration_folder(of_path(path), path); }

// No row means no migration folders; otherwise true when the path lies under any of the row's
// folders, e.g. "db/migrate/" for Ruby.
bool in_migration_folder(const Language* row, std::string_view path) {
  if (!row) return false;
  for (std::string_view folder : row->migration_folders)
    if (lang::in_folder(path, folder)) return true;
  return false;
}

// Same as the overload below with the row found from the candidate's path.
bool discovered(const lang::Candidate& candidate) {
  return discovered(of_path(candidate.path), candidate);
}

// False for an unknown path and for a row that sets no discovered function; otherwise the row's
// function decides.
bool discovered(const Language* row, const lang::Candidate& candidate) {
  return row && row->discovered && row->discovered(candidate);
}

// Like discovered: false unless the row exists and sets a published function.
bool published(const Language* row, const lang::Candidate& candidate) {
  return row && row->published && row->published(candidate);
}

// The file name is compared whole: "pkg/__init__.py" is a package file of Python, "pkg/init.py" is
// not.
bool is_package_file(std::string_view path) {
  const Language* row = of_path(path);
  return row && holds(row->package_files, paths::file_name(path));
}

// A manifest written with a leading '*' matches by suffix: "App.csproj" ends with ".csproj" and
// gives C#. Others must equal the file name, and the earliest row wins: "package.json" gives
// TypeScript, not JavaScript.
const Language* manifest_row(std::string_view file_name) {
  for (const auto& row : LANGUAGES())
    for (std::string_view manifest : row.manifests)
      if (manifest.starts_with('*') ? file_name.ends_with(manifest.substr(1))
                                    : file_name == manifest)
        return &row;
  return nullptr;
}

// True when any row lists the file name as a manifest, under the same matching as manifest_row.
bool is_manifest(std::string_view file_name) { return manifest_row(file_name) != nullptr; }

// Exact names per row: "init" counts for Go, "main" for many rows; null row gives false.
bool called_by_runtime(const Language* row, std::string_view name) {
  return row && holds(row->runtime_entry_points, name);
}

// A programming language always names code; of the others only rows marked names_code do, so
// names_code("yaml") is true and names_code("markdown") false.
bool names_code(std::string_view language) {
  const Language* row = find(language);
  return row && (row->programming || row->names_code);
}

// Names of the programming rows in table order, collected once on the first call; the span views
// that static vector.
std::span<const std::string_view> programming_languages() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const auto& row : LANGUAGES())
      if (row.programming) out.push_back(row.name);
    return out;
  }();
  return names;
}

// Builds a vector of views over the fixed array for holds, then compares the path's extension with
// each entry.
bool is_documentation(std::string_view path) {
  return holds({kDocumentation.begin(), kDocumentation.end()}, paths::extension_of(path));
}

// An SQL list literal of the wanted rows' names in table order: picking Go and Rust gives "('go',
// 'rust')". With no row wanted it gives "('')", so the list is never empty.
std::string sql_names(bool (*wanted)(const Language& row)) {
  std::string list;
  for (const auto& row : LANGUAGES())
    if (wanted(row)) list += (list.empty() ? "('" : ", '") + std::string(row.name) + "'";
  return list.empty() ? "('')" : list + ")";
}

// Each separator other than "." once, in the order its first row appears; C++ and C both use "::",
// which appears only once.
const std::vector<std::string_view>& namespace_separators() {
  static const std::vector<std::string_view> separators = [] {
    std::vector<std::string_view> out;
    for (const auto& row : LANGUAGES())
      if (row.namespace_separator != "." && !holds(out, row.namespace_separator))
        out.push_back(row.namespace_separator);
    return out;
  }();
  return separators;
}

// Removes one leading separator, the first of the list that matches: "::ns::f" becomes "ns::f" and
// "\\App\\User" becomes "App\\User"; a name with none comes back unchanged.
std::string without_leading_separator(std::string_view fqn) {
  for (auto separator : namespace_separators())
    if (fqn.starts_with(separator)) return std::string(fqn.substr(separator.size()));
  return std::string(fqn);
}

// An unknown language gets tokens::PLAIN, so callers always receive a dialect to read identifiers
// with.
const tokens::Dialect& dialect_of(std::string_view language) {
  const Language* row = find(language);
  return row ? row->identifiers : tokens::PLAIN;
}

// nullptr for a name no row has, so callers must check before using the rules.
const lang::SymbolRules* symbol_rules(std::string_view language) {
  const Language* row = find(language);
  return row ? row->symbols : nullptr;
}

}  // namespace talmeq_ostrel::languages
