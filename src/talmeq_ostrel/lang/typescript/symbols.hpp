#pragma once
// The symbols of TypeScript: the parents of classes and interfaces read from the source, since
// ctags 5.9 gives none for a parent written with its namespace (`extends React.Component<P, S>`),
// for the `extends` list of an interface, or for a default-exported class without a name; and
// none of the names of import and export lists, which ctags reports as type aliases. A parent
// named through an import alias is the name imported, in TypeScript and JavaScript.

#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::typescript {

// A class or interface declared with parents: the 1-based lines of its keyword and of the end of
// its head (where its body opens), "class" or "interface", its name ("" for `export default class
// extends X`) and its parents as written without type or call arguments, the `extends` ones first
// ("React.Component", "Base", "I").
struct Heritage {
  int line = 0;
  int head_end = 0;
  std::string kind;
  std::string name;
  std::vector<std::string> parents;
};

// The declarations of `text` that name parents, in line order: a line of code that starts with
// `class` or `interface` (after `export`, `default`, `declare`, `abstract`), read up to the `{`
// that opens the body, over several lines if need be. A parent that is no dotted name
// (`extends (Base as any)`) is left out.
std::vector<Heritage> read_heritage(std::string_view text);

// Gives each class and interface of `symbols` declared within the head of one of `declarations`
// (ctags gives the line where it read the name, or one further down; of its kind, and its name
// when that has one) that declaration's parents.
void set_parents(std::vector<ctags::Symbol>& symbols, const std::vector<Heritage>& declarations);

extern const SymbolRules SYMBOL_RULES;

// JavaScript's, whose parents ctags reads itself: those named through an import alias
// (`import { Base as Shape }`) become the names imported.
extern const SymbolRules JAVASCRIPT_SYMBOL_RULES;

}  // namespace talmeq_ostrel::lang::typescript
