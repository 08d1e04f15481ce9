#pragma once
// Nuxt's auto-imports: the names an application's files use without importing them, and the
// files that define them. Components come from the files below components/, each by its
// path-joined PascalCase name ("components/status/Card.vue" -> StatusCard, also LazyStatusCard);
// functions, values and classes from the `export` lines of the files right in composables/ and
// utils/ (and of their subfolders' index files), of server/utils/, and of the folders of the
// config's `imports.dirs`.
//
// The index stores each use of such a name as an import of the file that uses it, resolved to
// the defining file: "#components/StatusCard" or "#imports/useUser" (the virtual modules Nuxt
// serves them from), so that related files, impact and tests follow them.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"
#include "talmeq_ostrel/lang/typescript/nuxt.hpp"

namespace talmeq_ostrel::store {
class Db;
}

namespace talmeq_ostrel::lang::typescript::nuxt {

// The name Nuxt gives the component in the file `path`, relative to the components/ folder
// ("status/Card.vue" -> "StatusCard", "base/button/BaseButton.vue" -> "BaseButton",
// "nav/index.vue" -> "Nav").
std::string component_name(std::string_view path);

// Whether `module` is one of the imports that stand for an auto-imported name.
bool is_auto_import(std::string_view module);

// The component names a Vue file's template writes as tags (<StatusCard>, <status-card>, <Lazy
// StatusCard>), each also without its leading words ("Card"): a component's symbol is named
// after its file, which Nuxt prefixes with its folders. For the identifier counts.
std::vector<std::string> template_component_uses(std::string_view text);

// Replaces the stored auto-import links (the imports is_auto_import names) of the files of
// `apps` in `db`, or only of the files `only` when given, with those their uses make now.
// Throws store::StoreError.
void link_auto_imports(store::Db& db, const Apps& apps, const std::vector<std::string>& paths,
                       const std::filesystem::path& root, const FileIds& ids,
                       const std::vector<std::string>* only = nullptr);

}  // namespace talmeq_ostrel::lang::typescript::nuxt
