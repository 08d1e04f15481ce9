#pragma once
// The records of symbols that ctags reports (Tag: one line of its output; Symbol: what the index
// keeps), and what a language's folder provides about its symbols (SymbolRules): its qualified
// names, what it reads from a file's source while scanning, its corrections to ctags' symbols.

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talmeq_ostrel::ctags {

struct Symbol {
  std::string name;
  std::string fqn;
  std::string kind;  // class, interface, type, function, method, field, ... or ctags' own
  int line = 0;
  std::optional<int> end_line;
  std::string scope;       // the enclosing scope as ctags names it ("" at top level)
  std::string scope_kind;  // the normalised kind of that scope
  std::string signature;
  std::string access;                 // public, private, protected, ... ("" when ctags gives none)
  std::vector<std::string> inherits;  // parent names as written in the source
};

// One line of ctags' JSON output: the members the index reads ("" or nullopt when absent or
// not of the expected type).
struct Tag {
  std::string name;
  std::string path;
  std::string language;  // ctags' language name ("Python", "C++", ...)
  std::string kind;      // ctags' long kind name
  std::string scope;
  std::string scope_kind;
  std::string signature;
  std::string access;
  std::string inherits;  // comma-separated parent names
  std::optional<int> line;
  std::optional<int> end;
};

}  // namespace talmeq_ostrel::ctags

namespace talmeq_ostrel::lang {

// What a qualified name is built from besides the symbol: the file's relative path, the first
// package or namespace the file declares ("" when none), the scope kind as ctags gave it and the
// separator of namespaces the language's row names.
struct NameContext {
  std::string_view path;
  std::string_view package;
  std::string_view raw_scope_kind;
  std::string_view namespace_separator = ".";
};

// A correction to the symbols of one file, made from what was read of its source while scanning.
using SymbolFix = std::function<void(std::vector<ctags::Symbol>&)>;

// What a language learned of every path of the tree to qualify its symbols by (Python's import
// paths, which a file's place among packages decides), made once per refresh.
class PathNames {
 public:
  virtual ~PathNames() = default;
  // Gives the symbols of the file `path`, before they are stored, their qualified names among the
  // tree's files.
  virtual void qualify(std::vector<ctags::Symbol>& symbols, std::string_view path) const = 0;
};

// What a language provides about its symbols; a row of the language table points at one. Every
// member may be left out (nullptr, false).
struct SymbolRules {
  // The fully qualified name of `s`; without it, the file's dotted path, the scope and the name
  // joined by "." (path_qualified_name).
  std::string (*qualified_name)(const ctags::Symbol& s, const NameContext& context) = nullptr;
  // What it learns of `paths`, every path the index will hold, to qualify a file's symbols by;
  // null: a file's qualified names depend on that file alone.
  std::unique_ptr<PathNames> (*learn_paths)(const std::vector<std::string>& paths) = nullptr;
  // Whether ctags' parser of the language reports a "member" that is a method (else a field).
  bool members_are_methods = false;
  // Reads from the text of a file, while the file is scanned, what its symbols lack; the fix is
  // applied to them once ctags has tagged the file. An empty fix when there is nothing to mend.
  SymbolFix (*read_source)(std::string_view text) = nullptr;
  // Corrections to the symbols built from one file's tags (before they are put in line order).
  void (*correct)(std::vector<ctags::Symbol>& symbols) = nullptr;
  // The text ctags should read in place of a file's own, when its parser would misread the file;
  // nullopt when the file can go to ctags as it is.
  std::optional<std::string> (*plain_copy)(std::string_view text) = nullptr;
  // Whether `query` names the symbol of qualified name `fqn` in the file `path` in a second form
  // the language allows (such as a dotted folder path in place of an import path, or C++'s
  // `app.Engine` for `app::Engine`).
  bool (*is_folder_form)(std::string_view query, std::string_view path,
                         std::string_view fqn) = nullptr;
  // Whether a file of text `importer` takes every public name of the module it imports as
  // `module` (as written), and with them `name`, a name of that module, whose text is `imported`:
  // Python's "from .m import *", which gives the names m's __all__ lists, or without one every
  // name not starting with "_". Null: an import gives only the names it names.
  bool (*imports_all)(std::string_view importer, std::string_view module, std::string_view imported,
                      std::string_view name) = nullptr;
  // Whether a parent named plainly is looked up as C++ looks up a base class: in the scopes
  // enclosing the child, innermost first, then in any namespace; a type nested in a type that
  // does not enclose the child is never it. False: the nearest type of the name, by file.
  bool lexical_parents = false;
};

// The names a file's imports give what they import under ("use App\Models\User as Member",
// "import a.b.Base as B"): alias -> the name imported ("Member" -> "App\Models\User").
using Aliases = std::vector<std::pair<std::string, std::string>>;

// `written`, a name as the source writes it, with its first part (up to the first `separator` or
// type argument) replaced by the name that part is an alias of; as written when it is none.
std::string dealiased(std::string_view written, const Aliases& aliases, std::string_view separator);

// Each parent of `symbols` dealiased: the parent a file names through an alias is the type
// imported under it, whose qualified name resolves it or names it when it is outside.
void dealias_parents(std::vector<ctags::Symbol>& symbols, const Aliases& aliases,
                     std::string_view separator);

// The non-empty `parts` joined by `separator`.
std::string join_names(std::initializer_list<std::string_view> parts, std::string_view separator);

// The path without its extension, "/" turned into ".": the qualifier of languages without
// packages ("src/app/util.ts" -> "src.app.util").
std::string dotted_path(std::string_view path);

// The qualified name by the file's path: its dotted path, `scope` and the symbol's name.
std::string path_qualified_name(const ctags::Symbol& s, std::string_view scope,
                                std::string_view path);

}  // namespace talmeq_ostrel::lang
