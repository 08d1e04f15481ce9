#pragma once
// An import that stands for several files (C#'s `using` of a namespace, Kotlin's `import p.q.*`
// of a package): it is stored once per file it stands for, so dependencies, cycles and importers
// see each of them.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::lang {

// Module as written -> the files it stands for, by path.
using FilesOf = std::unordered_map<std::string, std::vector<std::string>>;

// Makes the import rows of each import of a file of `language` whose module is a key of
// `files_of` one per file of its list other than the importer (`ids`: path -> file id), resolved
// to it; rows are added, re-pointed or removed so that a later refresh finds them as it left
// them. The caller's general resolution leaves these rows alone (Resolution::resolved_after).
// Throws store::StoreError.
void spread_imports(store::Db& db, std::string_view language, const FilesOf& files_of,
                    const FileIds& ids);

}  // namespace talmeq_ostrel::lang
