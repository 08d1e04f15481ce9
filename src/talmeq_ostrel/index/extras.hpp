#pragma once
// What the indexer keeps of a file besides its symbols and imports: how often each identifier
// occurs in it (the name-based tools count and find uses from these), and the HTTP routes it
// declares. Both are read from the file's text while it is scanned, so a refresh keeps them in
// step with the file.
//
// Tables (see store.hpp): occurrences(file_id, name, count), endpoints(id, file_id, method, path,
// handler, line, framework).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "talmeq_ostrel/model/routes.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::extras {

struct FileExtras {
  std::vector<std::pair<std::string, int>> identifiers;  // distinct names and their counts
  std::vector<routes::Route> routes;
};

// Whether files of `language` are read whole: the languages whose files name code
// (languages::names_code: programming languages, and configuration, view and template languages
// such as yaml, json, html, razor and erb), so a handler named only in a configuration file or a
// helper used only in a view still counts as used.
bool wants_text(std::string_view language);

// The identifiers and routes of `text`, the content of the file `path` of `language`.
FileExtras scan(std::string_view language, std::string_view text, std::string_view path = "");

// Writes the extras of files into the store, its statements prepared once.
class Writer {
 public:
  explicit Writer(store::Db& db);
  // Replaces what the store holds of file `file_id` with `extras`. Throws store::StoreError.
  void write(std::int64_t file_id, const FileExtras& extras);

 private:
  store::Stmt drop_names_, drop_routes_, name_, route_;
};

}  // namespace talmeq_ostrel::extras
