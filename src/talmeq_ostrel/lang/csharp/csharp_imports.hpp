#pragma once
// C# `using` of a namespace the project declares: the namespace stands for every file that
// declares it, so the import is stored once per declaring file (lang::spread_imports).

#include <string>
#include <unordered_map>
#include <vector>

#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::csharp_imports {

// Namespace name -> the files declaring it (block or file-scoped form), by path.
std::unordered_map<std::string, std::vector<std::string>> declaring_files(const store::Db& db);

}  // namespace talmeq_ostrel::csharp_imports
