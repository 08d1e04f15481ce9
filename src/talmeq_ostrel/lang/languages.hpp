#pragma once
// The table of languages: the one place the layers above lang/ learn that a language exists.
// Each row names a language in the lower-case vocabulary the discovery side reads ("python",
// "cpp", "markdown", ...), never the names ctags prints, says which files are of it, and points
// at what its folder under lang/ provides. Adding a language is one folder and one row.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/discovery.hpp"
#include "talmeq_ostrel/lang/common/grammar.hpp"
#include "talmeq_ostrel/lang/common/imports.hpp"
#include "talmeq_ostrel/lang/common/routes.hpp"
#include "talmeq_ostrel/lang/common/symbols.hpp"
#include "talmeq_ostrel/lang/common/units.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::languages {

// A test-file naming convention "prefix*suffix" ("test_" and ".py" for test_x.py; "" and
// "_test.go" for x_test.go). The suffix ends with the extension of the source files it tests,
// unless `source_extension` names theirs.
struct TestName {
  std::string_view prefix;
  std::string_view suffix;
  // The extension of the source files it tests when it is not the suffix's own (".ex" for
  // Elixir's x_test.exs, a script that tests x.ex); "" when it is.
  std::string_view source_extension;
};

// What gives the symbols of a language's files: universal-ctags' parser, a tree-sitter grammar
// compiled into the tool, or nothing (its files are listed, searched and counted, but no symbol of
// them is known, and every answer about them says so).
enum class Reader { none, ctags, grammar };

struct Language {
  std::string_view name;
  // Lower-cased extensions, dot included (".py"); whole file names ("Gemfile"); and beginnings of
  // file names ("Dockerfile." for "Dockerfile.dev").
  std::vector<std::string_view> extensions;
  std::vector<std::string_view> file_names;
  std::vector<std::string_view> file_name_prefixes;
  // A programming language: its files are source, handed to ctags when it has a parser; false
  // for data and documentation languages (json, markdown, yaml, ...).
  bool programming = false;
  // A configuration, view or template language whose files name code (a handler in a YAML file,
  // a helper in an ERB view, a class in a JSON configuration): its identifiers are counted as
  // uses, as a programming language's are.
  bool names_code = false;
  // The name of universal-ctags' parser for it ("Python", "C#"); "" when ctags has none, and its
  // files are not handed to ctags. `ctags_maps`: extensions of the row that the parser does not
  // claim in every version of ctags (5.9 maps only *.ts to TypeScript), each mapped explicitly.
  std::string_view ctags_parser;
  std::vector<std::string_view> ctags_maps;
  // The tree-sitter grammar its symbols are read with, for a language ctags has no parser for
  // (its folder's query of definitions and the grammar's language); nullptr for none.
  const lang::Grammar* grammar = nullptr;
  // Its comments and strings that run over several lines, for the line-based readers of imports
  // and routes; nullptr when every line counts as code.
  const codelines::Syntax* syntax = nullptr;
  // How its files declare HTTP routes; nullptr when the tool reads none.
  const routes::Rules* routes = nullptr;
  // Its qualified names and its corrections to ctags' symbols; nullptr for the rules every
  // language without its own follows (names by the file's dotted path, no corrections).
  const lang::SymbolRules* symbols = nullptr;
  // Its test-file conventions, in order, and whole names that make a file a test ("tests.py").
  std::vector<TestName> test_names;
  std::vector<std::string_view> test_file_names;
  // The folders its framework runs migrations from, by their place ("db/migrate/"; each matched
  // as whole folders anywhere on a path): their classes are never dead code.
  std::vector<std::string_view> migration_folders;
  // The names of files that stand for their folder's package and take names from its modules
  // (Python's `__init__.py`): a test that reaches a file only through one is an indirect test of
  // the file only when it names one of the file's own symbols.
  std::vector<std::string_view> package_files;
  // How its imports are read and resolved (shared by a family's languages); null: it has none.
  const lang::ImportRules* imports = nullptr;
  // How the use graph links its files to the files of their own package.
  lang::SamePackage same_package = lang::SamePackage::none;
  // What joins the namespaces of its qualified names to each other and to a type, when it is not
  // "." (PHP's "\" in `App\Models\Song`, Ruby's "::" in `Account::Syncer`, C++'s "::" in
  // `app::Engine`): the form its symbols are stored in and every --fqn flag takes. A member is
  // joined to its type by "." in every language but C and C++, which join it by "::" as well
  // (`app::Engine::start`, the form a C++ developer writes); their --fqn flags also take "." in
  // place of "::" (`app.Engine.start`).
  std::string_view namespace_separator = ".";

  // What its names add to the plain identifier (Ruby's "linked?", "save!", "name="), for the
  // identifier counts and the name-based tools.
  tokens::Dialect identifiers{};
  // Whether its modules are types of the hierarchy, with parents and children (Ruby's modules,
  // which classes mix in).
  bool modules_are_types = false;
  // Whether its types implement an interface by their method sets, without naming it (Go): a
  // type whose methods, its embedded types' included, cover an interface's is its child; a
  // method name starting in lower case is its package's own.
  bool implements_by_methods = false;
  // The readers of the names its source uses without writing them out where it uses them (C's
  // token pasting, Rails' `has_many :entries` for Entry, a Stimulus controller named in a view),
  // each name they give counted as one more occurrence in the file; empty when every use is
  // written out.
  std::vector<std::vector<std::string> (*)(std::string_view text)> unwritten_uses;
  // Whether one of its frameworks finds and runs the candidate without the program naming it (a
  // Laravel command by its folder, a Django app's configuration by its file and parent), so it is
  // never dead code; nullptr when it has no such conventions.
  bool (*discovered)(const lang::Candidate& candidate) = nullptr;
  // Whether the candidate is public API the repository publishes (a library's package, a C
  // library's installed headers): its users call it from outside, so it is reported apart and
  // never as safe to delete; nullptr when it has no such conventions.
  bool (*published)(const lang::Candidate& candidate) = nullptr;
  // Folders its frameworks make units of their own (Django's apps), which are components;
  // nullptr when it has none.
  const lang::UnitRules* units = nullptr;
  // Its build manifests, each making the folder that holds it (below the root) a component:
  // whole file names ("package.json") or, after a "*", endings ("*.csproj").
  std::vector<std::string_view> manifests;
  // Whether a manifest of it at the root holds the code of every folder below it (a Go module
  // its packages), so that no folder of the layout is a component of its own for its files.
  bool manifest_holds_folders = false;
  // The names its runtime calls without the program naming them (C's `main`, Go's `init`, a
  // JavaScript class's `constructor`, Ruby's `initialize`, the JVM's class `Main` by its usual
  // name): never dead code.
  std::vector<std::string_view> runtime_entry_points;
  // The kinds its ctags parser leaves out by default that the index keeps, in ctags' letters
  // ("p": the prototypes of C and C++, a declaration without a body); "" for none.
  std::string_view ctags_extra_kinds;
  // The extensions of the headers that declare what a file of it defines (".h" beside a ".cc"):
  // a test that includes the header `x.h` beside `x.cc` tests `x.cc` too; empty when it has none.
  std::vector<std::string_view> header_extensions;
};

// The reader of `row`'s symbols: ctags when the row names a ctags parser, a grammar when it names
// one, none otherwise (data and documentation rows included).
Reader reader_of(const Language& row);

// The name of `reader` as answers print it: "ctags", "tree-sitter" or "none".
std::string_view reader_name(Reader reader);

// Every row: the programming languages first, in a fixed order, then data and documentation.
const std::vector<Language>& LANGUAGES();

// The row named `name`; nullptr for "" and for a name the table does not know.
const Language* find(std::string_view name);

// The row of the file at `path` (a "/"-separated relative path): by its whole file name first,
// then by the beginning of its name, then by its lower-cased extension; nullptr when none holds.
const Language* of_path(std::string_view path);

// The name of the language of the file at `path`; "" when the table knows none.
std::string language_of(std::string_view path);

// The paths of the headers that would declare what the file at `path` defines, beside it (its
// row's `header_extensions`): "util/coding.h", "util/coding.hpp", ... for "util/coding.cc"; none
// for a file of a row without headers, or a header itself.
std::vector<std::string> header_paths(std::string_view path);

// Whether `language` is a programming language of the table (python, go, cpp, shell, ...); false
// for data and documentation languages (json, markdown, yaml, ...) and "".
bool is_programming(std::string_view language);

// Whether the file at `path` lies in a migration folder of its language (Rails' db/migrate/,
// Laravel's database/migrations/, Django's <app>/migrations/, ...).
bool in_migration_folder(std::string_view path);

// Whether a framework of the language of `candidate`'s file finds and runs it without the program
// naming it (the row's `discovered`); false when its row has no such conventions.
bool discovered(const lang::Candidate& candidate);

// in_migration_folder and discovered for a file whose row is known (of_path(path), nullptr for
// none): a caller that goes through many symbols of one file looks its row up once.
bool in_migration_folder(const Language* row, std::string_view path);
bool discovered(const Language* row, const lang::Candidate& candidate);

// Whether `candidate`, of a file of `row` (nullptr for none), is public API the repository
// publishes (the row's `published`); false when its row has no such conventions.
bool published(const Language* row, const lang::Candidate& candidate);

// Whether the file at `path` is a package file of its language's row (`package_files`).
bool is_package_file(std::string_view path);

// Whether the file named `file_name` is a build manifest of a row (`manifests`: package.json,
// Cargo.toml, composer.json, a .csproj, ...).
bool is_manifest(std::string_view file_name);

// The first row whose `manifests` name the file `file_name`; nullptr when none does.
const Language* manifest_row(std::string_view file_name);

// Whether the runtime of the language of `row` calls a function or method named `name` without the
// program naming it (the row's `runtime_entry_points`); false for nullptr.
bool called_by_runtime(const Language* row, std::string_view name);

// Whether files of `language` name code: a programming language, or one whose row says
// `names_code`.
bool names_code(std::string_view language);

// Every programming language of the table, in its order.
std::span<const std::string_view> programming_languages();

// Whether the file at `path` is documentation (.md, .markdown, .rst, .txt, .adoc), which
// search-code leaves out when asked for source only.
bool is_documentation(std::string_view path);

// The names of the rows for which `wanted` holds, in the table's order, as a list for SQL's IN:
// "('python', 'typescript')"; "('')" when there are none.
std::string sql_names(bool (*wanted)(const Language& row));

// The namespace separators of the table's rows other than ".", each once, in the table's order.
const std::vector<std::string_view>& namespace_separators();

// `fqn` without a leading namespace separator of the table ("\App\Models\Song", PHP's fully
// qualified form, -> "App\Models\Song"); `fqn` itself when it has none.
std::string without_leading_separator(std::string_view fqn);

// The identifier dialect of the row named `language`; tokens::PLAIN when there is no such row.
const tokens::Dialect& dialect_of(std::string_view language);

// The symbol rules of the row named `language`, nullptr when it has none or there is no such row.
const lang::SymbolRules* symbol_rules(std::string_view language);

}  // namespace talmeq_ostrel::languages
