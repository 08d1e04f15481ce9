/*
 * Reads the JSON answers of code-index queries and turns them into the pieces the scans write. An
 * answer counts as successful only through its "success" member, and its lists sit under "data". A
 * member of the wrong JSON type raises a TypeError that names what was expected, so a malformed
 * answer stops a scan before anything is written. Completeness gathers, across many answers, the
 * notes and unread languages that tell what a search could not see.
 */
#include "plovet/core/ostrel_scans_answers.hpp"

#include <algorithm>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/strings.hpp"
#include "plovet/base/unicode.hpp"

namespace plovet::core::ostrel_scans {

namespace fsx = plovet::base::fsx;
using plovet::base::TypeError;

namespace {

const Value& checked_object(const Value& value, std::string_view what) {
  if (!value.is_object()) {
    throw TypeError(std::string(what) + " is not an object but " + value.type_name());
  }
  return value;
}

}  // namespace

bool _succeeded(const Value& result) {
  return plovet::base::truthy(plovet::base::member_or(result, "success", false));
}

namespace {

// The list member `key` of the data of `result`, nullptr when the data lacks it; throws as
// _answer_list.
const Value* answer_list_of(const Value& result, std::string_view key) {
  // A static null value makes a missing "data" fail the object check with a TypeError, just as
  // data of the wrong type does.
  static const Value kNoData;
  const Value* data = plovet::base::lookup(result, "data");
  const Value& answer = checked_object(data ? *data : kNoData, "query answer");
  const Value* list = plovet::base::lookup(answer, key);
  // A missing key is allowed and yields nullptr, but a key that is present must hold a list.
  if (list != nullptr && !list->is_array()) {
    throw TypeError("member \"" + std::string(key) + "\" of the query answer is not a list but " +
                    list->type_name());
  }
  return list;
}

}  // namespace

Value _answer_list(const Value& result, std::string_view key) {
  const Value* list = answer_list_of(result, key);
  return list ? *list : Value::array();
}

Value _answer_list(Value&& result, std::string_view key) {
  // Checks the answer's shape first, then moves the list out to avoid copying it, which leaves
  // `result` in an unspecified state.
  if (answer_list_of(result, key) == nullptr) return Value::array();
  return std::move(result.at("data").at(std::string(key)));
}

Value _list_if_succeeded(const Value& result, std::string_view key) {
  // A failed query gives an empty list instead of throwing, while a successful one is still
  // shape-checked.
  return _succeeded(result) ? _answer_list(result, key) : Value::array();
}

Value _list_if_succeeded(Value&& result, std::string_view key) {
  return _succeeded(result) ? _answer_list(std::move(result), key) : Value::array();
}

Value _record_member(const Value& record, std::string_view key, Value dflt) {
  return plovet::base::member_or(checked_object(record, "record"), key, std::move(dflt));
}

const std::string& _as_text(const Value& value, std::string_view what) {
  if (!value.is_string()) {
    throw TypeError(std::string(what) + " is not text but " + value.type_name());
  }
  return value.get_ref<const std::string&>();
}

Value _pick_members(const Value& record, std::initializer_list<std::string_view> keys) {
  checked_object(record, "record");
  Value picked = Value::object();
  // A key the record lacks still appears in the output, holding _record_member's default.
  for (std::string_view key : keys) picked[std::string(key)] = _record_member(record, key);
  return picked;
}

Value _text_list(std::span<const std::string_view> texts) {
  Value list = Value::array();
  for (std::string_view text : texts) list.push_back(text);
  return list;
}

Value _first_items(const Value& list, std::size_t n) {
  Value first = Value::array();
  for (const Value& item : list) {
    // The size is checked before each push, so n of zero gives an empty list.
    if (first.size() == n) break;
    first.push_back(item);
  }
  return first;
}

Value _counts_object(const base::Tally& tally, std::size_t n) {
  Value counts = Value::object();
  for (const auto& [key, count] : tally.most_common(n)) counts[key] = count;
  return counts;
}

std::string _report_path(const fs::path& data_dir, std::string_view name) {
  return (data_dir / name).string();
}

FileFacts _file_facts(const Value& record) {
  FileFacts facts;
  // A missing path reads as "", but a null or non-text path throws.
  facts.path = _as_text(_record_member(record, "path", ""), "file record \"path\"");
  facts.name = fsx::name(facts.path);
  facts.extension = plovet::base::to_lower(fsx::suffix(facts.path));
  const Value language = _record_member(record, "language");
  if (!language.is_null()) {
    const std::string& text = _as_text(language, "file record \"language\"");
    // An empty language text leaves facts.language unset, the same as a null or missing one.
    if (!text.empty()) facts.language = text;
  }
  return facts;
}

namespace {

// Appends `text` to `texts` unless it is there already.
void keep_once(std::vector<std::string>& texts, std::string text) {
  if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
}

}  // namespace

void Completeness::add(std::string_view what, const Value& result) {
  // Failed answers and answers whose data is not an object add nothing.
  if (!_succeeded(result)) return;
  const Value* data = plovet::base::lookup(result, "data");
  if (data == nullptr || !data->is_object()) return;
  // Each note is prefixed with `what`: for what "classes" and note "x" it becomes "classes: x".
  // Notes from different searches stay apart, and repeats of one note are kept once.
  const std::string prefix = std::string(what) + ": ";
  if (const Value* note = plovet::base::lookup(*data, "note"); note && note->is_string())
    keep_once(notes_, prefix + note->get<std::string>());
  if (const Value* truncated = plovet::base::lookup(*data, "truncated");
      truncated && plovet::base::truthy(*truncated))
    keep_once(notes_, prefix + "the search stopped at its bound (truncated)");
  // Non-text entries are skipped, and each language name is kept once across all added answers.
  if (const Value* unread = plovet::base::lookup(*data, "unread_languages");
      unread && unread->is_array())
    for (const Value& name : *unread)
      if (name.is_string()) keep_once(unread_, name.get<std::string>());
}

void Completeness::describe(Value& record) const {
  // Each member is added only when it has content, so a search that saw everything leaves the
  // record unchanged.
  if (!unread_.empty()) record["unread_languages"] = unread_;
  if (!notes_.empty()) record["coverage_note"] = plovet::base::join(notes_, "; ");
}

}  // namespace plovet::core::ostrel_scans
