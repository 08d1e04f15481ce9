#pragma once
// Helpers the tool functions share: paging, argument access and path confinement.

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "talmeq_ostrel/tools/engine.hpp"

namespace talmeq_ostrel::toolkit {

using engine::Value;

inline constexpr long long DEFAULT_PAGE_SIZE = 100;
inline constexpr long long MAX_PAGE_SIZE = 10000;

// The `limit` and `offset` parameters of a paged tool (page size 1..MAX_PAGE_SIZE, default
// DEFAULT_PAGE_SIZE; offset from 0).
std::vector<engine::Param> paging_params();

// A `limit` that no list reaches: a paged tool asked for it answers every item on one page.
inline constexpr long long NO_LIMIT = std::numeric_limits<long long>::max();

// The items [first, end) of a list of `total` items that the page of `args` (offset, limit) holds.
struct Range {
  std::size_t first = 0, end = 0;
};
Range page_range(long long total, const Value& args);

// A paged answer: {key: exactly min(limit, total - offset) items, total_count, has_more}, then the
// members of `rest` in their order (but `key`, total_count and has_more). `page_items` are the
// items of the page alone; `total` counts all matches.
Value page_answer(const std::string& key, Value page_items, long long total, const Value& args,
                  const Value& rest = Value::object());
// The number of items of the whole answer that `answer`, an answer of a paged tool, holds the
// first of under `key`: its total_count when it has one (an answer worked out for its first
// items alone), else the number of items it holds.
long long total_of(const std::string& key, const Value& answer);
// The page of `args` cut from an answer of a paged tool whose member `key` holds every item of
// the whole answer, or its first items (total_of): page_answer with the answer's other members as
// `rest`. Every page a paged tool answers is made by page_answer over page_range, so a page cut
// from a kept answer is the same JSON as the page the tool answers itself. Throws when the page
// reaches past the items held.
Value page_of(const std::string& key, const Value& whole, const Value& args);

// An empty record with room for `members` members. A record that grows moves its members by
// copying them (deeply, lists of records included), so records that hold long lists, or that are
// made by the thousand, are made with their room first.
Value record(std::size_t members);

// The count the index keeps under the meta key `key` (indexer.hpp); 0 when it has none.
long long meta_count(const engine::Context& ctx, const char* key);

// The argument `name` when it is present and not null.
std::optional<std::string> text_arg(const Value& args, const char* name);

// The argument `component` when it names one ("" or absent: every component, nullopt). Throws
// engine::ToolError "Component not found: <name>" when no indexed file belongs to a component of
// that name (get-components lists them).
std::optional<std::string> component_arg(const engine::Context& ctx, const Value& args);

// A path argument confined to the index: "/"-separated, made relative-normal ("./a//b" ->
// "a/b"); throws engine::ToolError for an absolute path, a ".." component or a NUL byte.
// "" and "." give "".
std::string confined_path(const std::string& path);

// The id and language of the indexed file `path` (already confined); throws engine::ToolError
// "File not found in index: <path>" when the index has no such file.
struct IndexedFile {
  long long id;
  std::string path;
  std::string language;
};
IndexedFile indexed_file(const engine::Context& ctx, const std::string& path);

}  // namespace talmeq_ostrel::toolkit
