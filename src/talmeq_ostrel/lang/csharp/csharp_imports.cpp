// C# usings: the files that declare each namespace, and a using spread to all of them.

#include "talmeq_ostrel/lang/csharp/csharp_imports.hpp"

#include <map>
#include <optional>
#include <tuple>

namespace talmeq_ostrel::csharp_imports {

std::unordered_map<std::string, std::vector<std::string>> declaring_files(const store::Db& db) {
  std::unordered_map<std::string, std::vector<std::string>> files;
  store::Stmt q = db.prepare(
      "SELECT DISTINCT s.name, f.path FROM symbols s JOIN files f ON f.id = s.file_id "
      "WHERE s.kind = 'namespace' AND f.language = 'csharp' ORDER BY f.path");
  while (q.step()) files[q.text_at(0)].push_back(q.text_at(1));
  return files;
}

void spread(store::Db& db,
            const std::unordered_map<std::string, std::vector<std::string>>& files_of,
            const std::unordered_map<std::string, std::int64_t>& ids) {
  struct Row {
    std::int64_t id;
    std::optional<std::int64_t> resolved;
  };
  // The rows of one `using`: its file, module and line.
  std::map<std::tuple<std::int64_t, std::string, std::int64_t>, std::vector<Row>> groups;
  {
    store::Stmt q = db.prepare(
        "SELECT i.id, i.file_id, i.module, i.line, i.resolved_file_id FROM imports i "
        "JOIN files f ON f.id = i.file_id WHERE f.language = 'csharp' ORDER BY i.id");
    while (q.step()) {
      if (!files_of.count(q.text_at(2))) continue;
      std::optional<std::int64_t> resolved;
      if (!q.is_null(4)) resolved = q.int_at(4);
      groups[{q.int_at(1), q.text_at(2), q.int_at(3)}].push_back({q.int_at(0), resolved});
    }
  }
  store::Stmt set =
      db.prepare("UPDATE imports SET resolved_file_id = ?2, external = 0 WHERE id = ?1");
  store::Stmt add = db.prepare(
      "INSERT INTO imports(file_id, module, line, resolved_file_id, external) "
      "VALUES(?1, ?2, ?3, ?4, 0)");
  store::Stmt drop = db.prepare("DELETE FROM imports WHERE id = ?1");
  for (const auto& [key, rows] : groups) {
    const auto& [file_id, module, line] = key;
    std::vector<std::optional<std::int64_t>> wanted;
    for (const auto& path : files_of.at(module)) {
      auto id = ids.find(path);
      if (id != ids.end() && id->second != file_id) wanted.push_back(id->second);
    }
    if (wanted.empty()) wanted.push_back(std::nullopt);  // only the importer declares it
    for (size_t i = 0; i < std::max(rows.size(), wanted.size()); ++i) {
      if (i >= wanted.size()) {
        drop.bind(1, rows[i].id).run();
      } else if (i >= rows.size()) {
        add.bind(1, file_id).bind(2, module).bind(3, line).bind(4, wanted[i]).run();
      } else if (rows[i].resolved != wanted[i]) {
        set.bind(1, rows[i].id).bind(2, wanted[i]).run();
      }
    }
  }
}

}  // namespace talmeq_ostrel::csharp_imports
