#pragma once
// PHP imports: `use` of namespaced names (grouped ones too) and require/include of files; names
// resolved through the autoload maps of the repository's composer.json files.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"
#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::lang::php {

// "use A\B;" -> A\B (a leading "\" dropped), "use A\{B, C as D};" -> A\B, A\C (also over several
// lines); a `use` inside a type (of a trait) is none. "require_once 'x.php'" -> x.php.
std::vector<Import> read_imports(std::string_view text);

// The aliases of the `use` lines of `text`: "use A\B as C;" -> C -> A\B (in groups too).
Aliases import_aliases(std::string_view text);

// Resolution: a file path beside the importing file or from the root; a namespaced name by the
// PSR-4 and PSR-0 maps of "autoload" and "autoload-dev" of each composer.json (those of the
// composer.json nearest above the importing file first, as Composer autoloads each package by its
// own; longest prefix first), then by a "classmap" file or folder holding a file of the class's
// name, then by a "files" file declaring a function of its last part (`use function
// Tests\create_user`), then by the end of its path.
extern const ImportRules IMPORT_RULES;

}  // namespace talmeq_ostrel::lang::php
