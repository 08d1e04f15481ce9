// Imports that stand for several files, stored once per file (spread_imports.hpp).

#include "talmeq_ostrel/lang/common/spread_imports.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

namespace talmeq_ostrel::lang {

namespace {

// One stored import row; resolved is empty when its resolved_file_id is NULL.
struct Row {
  std::int64_t id;
  std::optional<std::int64_t> resolved;
};

// The rows of one import statement: its file, module and line.
using Groups = std::map<std::tuple<std::int64_t, std::string, std::int64_t>, std::vector<Row>>;

// Rows come in id order, so the i-th row of a group pairs with the i-th wanted file the same way
// on each refresh. Only modules that are keys of files_of are kept.
Groups groups_of(const store::Db& db, std::string_view language, const FilesOf& files_of) {
  Groups groups;
  store::Stmt q = db.prepare(
      "SELECT i.id, i.file_id, i.module, i.line, i.resolved_file_id FROM imports i "
      "JOIN files f ON f.id = i.file_id WHERE f.language = ?1 ORDER BY i.id");
  q.bind(1, language);
  while (q.step()) {
    if (!files_of.count(q.text_at(2))) continue;
    std::optional<std::int64_t> resolved;
    if (!q.is_null(4)) resolved = q.int_at(4);
    groups[{q.int_at(1), q.text_at(2), q.int_at(3)}].push_back({q.int_at(0), resolved});
  }
  return groups;
}

}  // namespace

void spread_imports(store::Db& db, std::string_view language, const FilesOf& files_of,
                    const FileIds& ids) {
  Groups groups = groups_of(db, language, files_of);
  store::Stmt set =
      db.prepare("UPDATE imports SET resolved_file_id = ?2, external = 0 WHERE id = ?1");
  store::Stmt add = db.prepare(
      "INSERT INTO imports(file_id, module, line, resolved_file_id, external) "
      "VALUES(?1, ?2, ?3, ?4, 0)");
  store::Stmt drop = db.prepare("DELETE FROM imports WHERE id = ?1");
  for (const auto& [key, rows] : groups) {
    const auto& [file_id, module, line] = key;
    std::vector<std::optional<std::int64_t>> wanted;
    // Wanted files keep the order of the module's list; paths with no file id and the importer
    // itself are left out.
    for (const auto& path : files_of.at(module)) {
      auto id = ids.find(path);
      if (id != ids.end() && id->second != file_id) wanted.push_back(id->second);
    }
    // One unresolved row is kept so that the import itself stays stored.
    if (wanted.empty()) wanted.push_back(std::nullopt);  // only the importer is of it
    // Rows and wanted files pair by position: extra rows are deleted, missing ones inserted, and
    // mismatched ones re-pointed. For example, three rows and two files drop the third row.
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

}  // namespace talmeq_ostrel::lang
