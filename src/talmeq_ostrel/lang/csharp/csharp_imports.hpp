#pragma once
// C# `using` of a namespace the project declares: the namespace stands for every file that
// declares it, so the import is stored once per declaring file.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::csharp_imports {

// Namespace name -> the files declaring it (block or file-scoped form), by path.
std::unordered_map<std::string, std::vector<std::string>> declaring_files(const store::Db& db);

// Makes the import rows of each C# `using` of a namespace in `files_of` one per declaring file
// other than the importer (`ids`: path -> file id), resolved to it; rows are added, re-pointed or
// removed so that a later refresh finds them as it left them. The caller's general resolution
// leaves these rows alone.
void spread(store::Db& db,
            const std::unordered_map<std::string, std::vector<std::string>>& files_of,
            const std::unordered_map<std::string, std::int64_t>& ids);

}  // namespace talmeq_ostrel::csharp_imports
