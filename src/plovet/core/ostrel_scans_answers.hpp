#pragma once
// Reading the code index's answers inside the scans: whether a query succeeded, the members of its
// data and of the tool's records with the defaults the scans apply, the facts of a file record,
// and the count objects of the reports. An answer of the wrong shape (data or a record that is not
// an object, a list member that is not a list) is an error the scans do not catch: the scan ends
// with it before any report is written.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plovet/base/tally.hpp"
#include "plovet/core/ostrel_scans_frame.hpp"

namespace plovet::core::ostrel_scans {

// Whether the query result `result` says it succeeded (its "success" counts as true).
bool _succeeded(const Value& result);

// The list member `key` of the data of the successful query result `result`, unchanged; [] when
// the data lacks it. Throws TypeError when the data is not an object or the member is not a list
// (null included).
Value _answer_list(const Value& result, std::string_view key);
// The same from a result the caller lets go of: the list is moved out of it, not copied.
Value _answer_list(Value&& result, std::string_view key);

// The items of `result`'s list `key` when the query succeeded (see _answer_list), else [].
Value _list_if_succeeded(const Value& result, std::string_view key);
Value _list_if_succeeded(Value&& result, std::string_view key);

// The member `key` of the tool record `record` unchanged (null included), or `dflt` when the
// record lacks it. Throws TypeError when `record` is not an object.
Value _record_member(const Value& record, std::string_view key, Value dflt = nullptr);

// The text `value`; throws TypeError naming `what` when it is anything else.
const std::string& _as_text(const Value& value, std::string_view what);

// A new object with the members `keys` of the tool record `record`, in the order of `keys`, each
// null when the record lacks it. Throws TypeError when `record` is not an object.
Value _pick_members(const Value& record, std::initializer_list<std::string_view> keys);

// A new list of the texts `texts`, in order.
Value _text_list(std::span<const std::string_view> texts);

// The first `n` items of the list `list` (all of them when it is shorter).
Value _first_items(const Value& list, std::size_t n);

// The count object of `tally`: its first `n` entries ordered by count, highest first, equal
// counts in first-entry order, each key mapped to its count.
Value _counts_object(const base::Tally& tally, std::size_t n);

// The report path text: `data_dir` as the caller passed it joined with `name`, not made absolute.
std::string _report_path(const fs::path& data_dir, std::string_view name);

// What the tool said of how complete the answers a scan counts are: their notes, the languages
// whose files it could not read for symbols, and whether a search stopped at its bound (the
// members ostrel_discovery::COMPLETENESS_MEMBERS names). A scan that grades or counts gathers it
// over its queries and, when there is anything to say, adds it to its report and its result
// record after the members its Part fixes, so that "none found" and "not worked out" differ.
class Completeness {
 public:
  // Reads the data of the successful query result `result`, an answer about `what` ("dead code",
  // "test classes"): each note it holds, as "<what>: <note>"; the names of its "unread_languages";
  // "<what>: the search stopped at its bound (truncated)" when "truncated" counts as true. A failed
  // query, or data that is not an object, adds nothing. Each text and name is kept once.
  void add(std::string_view what, const Value& result);

  // Nothing was said.
  bool empty() const { return notes_.empty() && unread_.empty(); }

  // Appends to `record`, when there is anything to say, "unread_languages" (the names, in the
  // order first read) and "coverage_note" (the texts, in the order first read, joined by "; ").
  void describe(Value& record) const;

 private:
  std::vector<std::string> notes_;
  std::vector<std::string> unread_;
};

// What the scans read from a file record of the index.
struct FileFacts {
  std::string path;       // "path"; "" when the record has none
  std::string name;       // the last component of the path, trailing separators ignored
  std::string extension;  // the name's lower-case extension with its dot; "" for none
  std::optional<std::string> language;  // "language" unless absent, null or ""
};

// The facts of the file record `record`. The extension runs from the last dot of the name to its
// end, unless that dot is the first or the last character ("app.test.ts" -> ".ts"; ".gitignore",
// "Makefile" and "notes." have none). Throws TypeError when `record` is not an object, when its
// "path" is present but not text (null included), or its "language" is neither null nor text.
FileFacts _file_facts(const Value& record);

}  // namespace plovet::core::ostrel_scans
