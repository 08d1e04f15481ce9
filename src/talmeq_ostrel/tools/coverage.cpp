// What the index reads of each programming language, and the notes about what it cannot read.

#include "talmeq_ostrel/tools/coverage.hpp"

#include "plovet/base/strings.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/lang/languages.hpp"

namespace talmeq_ostrel::coverage {

namespace {

// Whether the row is a programming language whose symbols no reader gives.
bool unread_row(const languages::Language* row) {
  // A null row (a path or name with no known language) and any non-programming language count as
  // read, so such files never get a note.
  return row && row->programming && languages::reader_of(*row) == languages::Reader::none;
}

// "swift", "swift and scala", "swift, scala and vue".
std::string spoken_list(const std::vector<std::string>& names) {
  // No names gives the empty string and one name gives itself, with no " and ".
  if (names.size() < 2) return names.empty() ? "" : names.front();
  std::vector<std::string> head(names.begin(), names.end() - 1);
  // For {"swift", "scala", "vue"}, the head joins to "swift, scala", and " and vue" is appended.
  return plovet::base::join(head, ", ") + " and " + names.back();
}

}  // namespace

std::vector<std::string> unread_languages(const engine::Context& ctx) {
  // Parsed without throwing: a missing or malformed meta value gives no object, so the list below
  // comes back empty.
  Value counts = Value::parse(ctx.db.meta(indexer::META_LANGUAGES).value_or(""), nullptr, false);
  std::vector<std::string> unread;
  if (!counts.is_object()) return unread;
  for (const auto& [name, files] : counts.items())
    if (files.is_number_integer() && files.get<long long>() > 0 &&
        unread_row(languages::find(name)))
      unread.push_back(name);
  return unread;
}

Value by_language(const engine::Context& ctx) {
  store::Stmt q = ctx.db.prepare(
      "SELECT language, COUNT(*), SUM(symbol_count > 0) FROM files WHERE language IN " +
      languages::sql_names([](const languages::Language& row) { return row.programming; }) +
      " GROUP BY language ORDER BY COUNT(*) DESC, language");
  Value coverage = Value::object();
  while (q.step()) {
    const languages::Language* row = languages::find(q.text_at(0));
    Value entry = Value::object();
    entry["files"] = q.int_at(1);
    entry["files_with_symbols"] = q.int_at(2);
    // A language name the table does not find is reported as having no reader.
    entry["reader"] = languages::reader_name(row ? languages::reader_of(*row)  //
                                                 : languages::Reader::none);
    coverage[q.text_at(0)] = std::move(entry);
  }
  return coverage;
}

bool unread_file(std::string_view path) { return unread_row(languages::of_path(path)); }

void note_unread_file(Value& answer, std::string_view path) {
  const languages::Language* row = languages::of_path(path);
  // This also returns when the path's language is unknown, so `row` is non-null below.
  if (!unread_row(row)) return;
  add_note(answer, "no symbols are read from " + std::string(row->name) +
                       " files: the symbols of this file are unknown, not absent");
}

void add_note(Value& answer, const std::string& text) {
  auto note = answer.find("note");
  // A non-string or empty note is replaced rather than joined: note "a" then "b" gives "a; b", but
  // an empty note then "b" gives "b".
  if (note == answer.end() || !note->is_string() || note->get_ref<const std::string&>().empty())
    answer["note"] = text;
  else
    *note = note->get<std::string>() + "; " + text;
}

void note_too_large(Value& answer, const std::set<std::string>& files) {
  if (files.empty()) return;
  // The set gives the paths sorted and without repeats.
  answer["files_skipped_for_size"] = {{"count", files.size()}, {"paths", files}};
  add_note(answer,
           "files too large to read hold the name (files_skipped_for_size): each is listed without "
           "a line, since where in it the name occurs, whether as a call, and what calls the code "
           "there are not known, so this answer may be incomplete");
}

void note_unread(Value& answer, const std::vector<std::string>& unread,
                 std::string_view consequence) {
  if (unread.empty()) return;
  add_note(answer, "no symbols are read from " + spoken_list(unread) +
                       " files (unread_languages): " + std::string(consequence));
  answer["unread_languages"] = unread;
}

void note_undefined(const engine::Context& ctx, Value& answer, const std::string& name) {
  // The unread languages are read from the index here, not passed in as note_unread takes them.
  std::vector<std::string> unread = unread_languages(ctx);
  if (unread.empty()) return;
  add_note(answer, "no definition of " + name + " is indexed, and no symbols are read from " +
                       spoken_list(unread) +
                       " files (unread_languages): it may be defined there, so this answer "
                       "is not complete");
  answer["unread_languages"] = unread;
}

}  // namespace talmeq_ostrel::coverage
