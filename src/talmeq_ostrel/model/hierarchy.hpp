#pragma once
// Inheritance between the indexed types, from the parent names ctags reports. A parent is
// written as in the source ("Base<T>", "flask.Flask", "ns::Base"). It resolves first through the
// child file's own imports: an import of its qualifier ("import flask" for flask.Flask) or of the
// name itself ("import com.acme.Base"), to the type of that name in the imported file or in a
// file that file imports it from. A qualified parent that does not resolve so is the indexed type
// of that qualified name (or ending in it), else external. A plain name the child file imports
// from outside the project ("import junit.framework.TestCase", "use Illuminate\Console\Command")
// is external. Only another plain name falls back to the nearest type of that name: one in the
// same file first, then in the same folder, then in the same language, then the first by path; a
// type of a test file stands in only for a parent named in a test file. A parent that resolves
// to nothing is external. Given the repository's root, a module that takes all the names of
// another (Python's "from .m import *" in a package's __init__.py, SymbolRules::imports_all)
// gives its parents those names too, with the names it imports by name (a package whose
// `__init__.py` does `from .digraph import DiGraph`), through one or two such imports.
// An impl block `impl Trait for Type` gives the nearest type named Type the parent Trait. In a
// language whose types implement interfaces by their method sets (Go), a type (not an interface)
// whose methods, with those of the types it embeds, cover the methods the index knows of an
// interface of the repository has that interface as a parent; a method whose name starts in
// lower case (unexported) counts only when it comes from the interface's own package (folder).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::hierarchy {

struct Type {
  std::int64_t id = 0;
  std::int64_t file_id = 0;
  std::string name, fqn, kind, file, language;
  std::int64_t line = 0;
  bool is_test = false;  // declared in a test file
};

// The plain type name a parent as written stands for: type arguments, call arguments and
// qualifiers dropped ("Base<T>" -> "Base", "Generic[T]" -> "Generic", "abc.ABC" -> "ABC",
// "ns::Base" -> "Base", "public Base" -> "Base"); "" for what names no type ("metaclass=Meta").
std::string short_name(std::string_view parent);

// The last part of a scope or qualified name ("ns.Outer.Inner", "a::B" or "App\\Models\\Song" ->
// "Inner", "B", "Song").
std::string_view last_part(std::string_view scope);

// The types of one index and their parents, read once. Throws store::StoreError.
class Types {
 public:
  // `root`: the repository's root, whose files are read to follow imports of all the names of a
  // module; empty: they are not followed.
  explicit Types(const store::Db& db, std::filesystem::path root = {});

  // The types whose qualified name is `name` (or, where the language's symbol rules allow it, by
  // the dotted folder path of its file: "src.pkg.mod.Cls" for "pkg.mod.Cls"); when there are
  // none, those whose plain name is.
  std::vector<Type> find(const std::string& name) const;
  // The parents of `t` as written, in order.
  std::vector<std::string> parents(const Type& t) const;
  // The indexed type the parent `parent` of `child` stands for; nullopt when it is external.
  std::optional<Type> resolve(const Type& child, const std::string& parent) const;
  // The types with a parent that resolves to `t`, by path and line.
  std::vector<Type> children(const Type& t) const;
  // Whether the method `name`, defined in the type named `scope` in file `file_id` at `line`,
  // may override or implement a method of an ancestor: an ancestor declares a method of that
  // name, or the type has an external ancestor, whose methods are unknown.
  bool may_override(std::int64_t file_id, std::string_view scope, std::int64_t line,
                    std::string_view name) const;
  // The parents of the type with the symbol id `symbol_id` and of its ancestors that are
  // external, each as the module-qualified name the file naming it imports it by
  // ("django.apps.AppConfig" after `from django.apps import AppConfig`), else as written; empty
  // when it is no type or all its ancestors are the project's.
  std::vector<std::string> outside_parents(std::int64_t symbol_id) const;
  // The name the parent `parent` of `child`, outside the index, is known by: the
  // module-qualified name the child's file imports it by, else the parent as written without
  // type or call arguments ("Plugin" for "Plugin<Project>").
  std::string outside_name(const Type& child, const std::string& parent) const;
  // The types with a parent outside the index known by `name` (written with any language's
  // separator: "ActiveRecord::Base" or "ActiveRecord.Base", a leading one dropped), by path and
  // line. `known_as`, when given, receives the name as one of them writes it.
  std::vector<Type> outside_children(const std::string& name,
                                     std::string* known_as = nullptr) const;
  // Whether a method of the scope `scope`, at `line` of file `file_id`, is in a trait impl
  // block (`impl Trait for Type`): it implements the trait's method.
  bool in_trait_impl(std::int64_t file_id, std::string_view scope, std::int64_t line) const;

 private:
  struct Impl {  // an impl block
    std::int64_t id = 0, file_id = 0;
    std::string name;  // the type
    std::int64_t line = 0;
    bool is_trait = false;  // `impl Trait for Type`
  };
  void read_parents();
  // The interfaces each type of a language that implements them by method sets (Go) covers,
  // made its parents (by the interface's qualified name).
  void read_method_sets();
  // The method names of `t`, with those of the types it embeds (its resolved parents).
  const std::set<std::string>& method_set(const Type& t, int level) const;
  void read_impls(const std::unordered_map<std::int64_t, std::string>& paths);
  const std::vector<size_t>& named(std::string_view name) const;
  // The types with a parent of plain name `plain` for which `is_parent(child, parent)` holds, by
  // path and line.
  std::vector<Type> children_where(
      std::string_view plain,
      const std::function<bool(const Type&, const std::string&)>& is_parent) const;
  // The parents as written of the type with the symbol id `id` (parents() without a copy).
  const std::vector<std::string>& parents_of(std::int64_t id) const;
  bool declares_method(const Type& t, std::string_view name) const;
  // The resolved imports of a file: module as written -> imported file.
  const std::vector<std::pair<std::string, std::int64_t>>& imports_of(std::int64_t file_id) const;
  // The module of an external import of file `file_id` that ends in `name` (the file imports
  // `name` from outside the project); nullopt when there is none.
  std::optional<std::string> outside_module(std::int64_t file_id, const std::string& name) const;
  // The modules a file imports from outside the project, in the index's order, read once.
  const std::vector<std::string>& outside_imports_of(std::int64_t file_id) const;
  // resolve() without a copy: the type in types_, nullptr when the parent is external.
  const Type* resolved(const Type& child, const std::string& parent) const;
  // How near `candidate`, a type of the name a parent of `child` names plainly, is by C++'s
  // lookup: 0 in the scope enclosing the child, 1 in the one around it, ...; past those, in a
  // namespace elsewhere; -1 when it is nested in a type that does not enclose the child.
  int lexical_rank(const Type& child, const Type& candidate) const;
  // The steps of resolved(); each answers a type in types_, or nullptr.
  const Type* type_in(std::int64_t file_id, const std::string& name) const;
  const Type* through_imports(const Type& child, const std::string& qualifier,
                              const std::string& name) const;
  const Type* by_qualified_name(const Type& child, const std::string& written) const;
  const Type* type_in_package(std::int64_t file_id, const std::string& name) const;
  const Type* imported_by_name(std::int64_t file_id, const std::string& name) const;
  const Type* through_all_names(std::int64_t file_id, const std::string& name,
                                const std::string& language, int level) const;
  const std::string& text_of(std::int64_t file_id) const;

  const store::Db& db_;
  std::vector<Type> types_;  // by path and line
  // Looked up only, never gone through: hashed rather than ordered.
  strings::TextMap<std::vector<size_t>> by_name_;   // plain name -> types_ positions
  std::unordered_map<std::int64_t, size_t> by_id_;  // symbol id -> types_ position
  std::unordered_map<std::int64_t, std::vector<std::string>> parents_;  // type id -> as written
  strings::TextMap<std::vector<std::int64_t>> named_by_;       // plain parent name -> type ids
  std::unordered_map<std::int64_t, std::vector<Impl>> impls_;  // file id -> its impl blocks
  // Method sets (method_set): the type's own methods, and all of them once made.
  std::unordered_map<std::int64_t, std::set<std::string>> own_methods_;
  mutable std::unordered_map<std::int64_t, std::set<std::string>> method_sets_;
  // type id -> the interfaces (types_ positions) its method set covers.
  std::unordered_map<std::int64_t, std::vector<size_t>> implements_;
  mutable std::optional<store::Stmt> methods_;       // declares_method's statement
  mutable std::optional<store::Stmt> imports_stmt_;  // imports_of's statement
  mutable std::optional<store::Stmt> outside_stmt_;  // outside_module's
  mutable std::unordered_map<std::int64_t, std::vector<std::pair<std::string, std::int64_t>>>
      imports_;
  mutable std::unordered_map<std::int64_t, std::vector<std::string>> outside_imports_;

  // What through_all_names reads: the files' paths, and their texts once read.
  std::filesystem::path root_;
  std::unordered_map<std::int64_t, std::string> paths_;
  mutable std::unordered_map<std::int64_t, std::string> texts_;
};

}  // namespace talmeq_ostrel::hierarchy
