// C and C++ symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/c/symbols.hpp"

#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::c {

namespace {

std::string qualified_name(const ctags::Symbol& s, const NameContext& context) {
  return join_names({s.scope, s.name}, context.namespace_separator);
}

// Whether `query` is `fqn` with "." for each "::" ("app.Engine" for "app::Engine"), or with some
// of them ("app::Engine.start").
bool is_dotted_form(std::string_view query, std::string_view, std::string_view fqn) {
  return paths::replace_all(std::string(query), "::", ".") ==
         paths::replace_all(std::string(fqn), "::", ".");
}

}  // namespace

const SymbolRules SYMBOL_RULES{
    .qualified_name = qualified_name, .is_folder_form = is_dotted_form, .lexical_parents = true};

}  // namespace talmeq_ostrel::lang::c
