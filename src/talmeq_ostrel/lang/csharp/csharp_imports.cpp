// C# usings: the files that declare each namespace.

#include "talmeq_ostrel/lang/csharp/csharp_imports.hpp"

namespace talmeq_ostrel::csharp_imports {

// One query yields each distinct pair of namespace name and C# file, ordered by path, so every
// name's list is in path order without duplicates and its front is the first declaring file.
std::unordered_map<std::string, std::vector<std::string>> declaring_files(const store::Db& db) {
  std::unordered_map<std::string, std::vector<std::string>> files;
  store::Stmt q = db.prepare(
      "SELECT DISTINCT s.name, f.path FROM symbols s JOIN files f ON f.id = s.file_id "
      "WHERE s.kind = 'namespace' AND f.language = 'csharp' ORDER BY f.path");
  while (q.step()) files[q.text_at(0)].push_back(q.text_at(1));
  return files;
}

}  // namespace talmeq_ostrel::csharp_imports
