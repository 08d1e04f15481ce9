// Kotlin symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/kotlin/symbols.hpp"

#include "talmeq_ostrel/lang/common/backtick_names.hpp"
#include "talmeq_ostrel/lang/kotlin/imports.hpp"
#include "talmeq_ostrel/lang/kotlin/kotlin_source.hpp"

namespace talmeq_ostrel::lang::kotlin {

namespace {

// `scope` without the file's package `package` that ctags' Kotlin parser puts before it
// ("com.x.data.Repo" -> "Repo", "com.x.data" -> ""); a scope it gave without the package (it
// loses it in some files) as it is.
std::string_view in_package(std::string_view scope, std::string_view package) {
  if (package.empty() || !scope.starts_with(package)) return scope;
  if (scope.size() == package.size()) return "";
  if (scope[package.size()] != '.') return scope;
  return scope.substr(package.size() + 1);
}

std::string qualified_name(const ctags::Symbol& s, const NameContext& context) {
  if (s.kind == "package") return s.name;
  return join_names({context.package, in_package(s.scope, context.package), s.name}, ".");
}

// The scopes as Java's are: without the package, which a top-level symbol has for its scope.
void correct(std::vector<ctags::Symbol>& symbols) {
  std::string package;
  for (const auto& s : symbols)
    if (s.kind == "package") package = s.name;
  for (auto& s : symbols) {
    if (s.scope_kind == "package") s.scope_kind.clear();
    s.scope = std::string(in_package(s.scope, package));
    if (s.scope.empty()) s.scope_kind.clear();
  }
}

// What ctags misses, and the parents named through the aliases of import lines.
SymbolFix read_source(std::string_view text) {
  auto found = kotlin_source::declarations(text);
  return [found = std::move(found), aliases = import_aliases(text)](auto& symbols) {
    kotlin_source::apply(symbols, found);
    dealias_parents(symbols, aliases, ".");
  };
}

// The text ctags reads: annotations of function types blanked, names in backticks made plain.
std::optional<std::string> plain_copy(std::string_view text) {
  auto copy = kotlin_source::without_function_type_annotations(text);
  std::string_view read = copy ? std::string_view(*copy) : text;
  if (read.find('`') == std::string_view::npos) return copy;
  return ctags::plain_backticks(read);
}

}  // namespace

const SymbolRules SYMBOL_RULES{.qualified_name = qualified_name,
                               .read_source = read_source,
                               .correct = correct,
                               .plain_copy = plain_copy};

}  // namespace talmeq_ostrel::lang::kotlin
