// The identifier counts and routes of a file worked out and written to the store.

#include "talmeq_ostrel/index/extras.hpp"

#include <map>

#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::extras {

bool wants_text(std::string_view language) { return languages::names_code(language); }

namespace {

// `counts` (sorted by name) with one more occurrence of each of `names`.
void add_uses(std::vector<std::pair<std::string, int>>& counts,
              const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::map<std::string, int> merged(counts.begin(), counts.end());
  for (const auto& name : names) ++merged[name];
  counts.assign(merged.begin(), merged.end());
}

}  // namespace

FileExtras scan(std::string_view language, std::string_view text, std::string_view path) {
  FileExtras extras{tokens::count_identifiers(text, languages::dialect_of(language)),
                    routes::extract(language, text)};
  const languages::Language* row = languages::find(language);
  if (row)
    for (auto uses : row->unwritten_uses) add_uses(extras.identifiers, uses(text));
  if (!path.empty())
    for (auto& route : routes::file_system_routes(path, language, text))
      extras.routes.push_back(std::move(route));
  return extras;
}

Writer::Writer(store::Db& db)
    : drop_names_(db.prepare("DELETE FROM occurrences WHERE file_id = ?1")),
      drop_routes_(db.prepare("DELETE FROM endpoints WHERE file_id = ?1")),
      name_(db.prepare("INSERT INTO occurrences(file_id, name, count) VALUES(?1, ?2, ?3)")),
      route_(db.prepare("INSERT INTO endpoints(file_id, method, path, handler, line, framework) "
                        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)")) {}

void Writer::write(std::int64_t file_id, const FileExtras& extras) {
  drop_names_.bind(1, file_id).run();
  drop_routes_.bind(1, file_id).run();
  // The counts stay in place while each row is written: their names are bound without a copy.
  for (const auto& [identifier, count] : extras.identifiers)
    name_.bind(1, file_id).bind_unchanged(2, identifier).bind(3, std::int64_t{count}).run();
  for (const auto& r : extras.routes)
    route_.bind(1, file_id)
        .bind(2, r.method)
        .bind(3, r.path)
        .bind(4, r.handler)
        .bind(5, std::int64_t{r.line})
        .bind(6, r.framework)
        .run();
}

}  // namespace talmeq_ostrel::extras
