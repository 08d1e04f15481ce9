// Helpers the tool functions share: pages of an answer, argument access, indexed files, paths
// kept inside the root.

#include "talmeq_ostrel/tools/toolkit.hpp"

#include <algorithm>

#include "talmeq_ostrel/model/imports.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::toolkit {

// offset is bounded at 2^40, not unbounded.
std::vector<engine::Param> paging_params() {
  return {
      {.name = "limit",
       .type = engine::Type::integer,
       .dflt = DEFAULT_PAGE_SIZE,
       .help = "page size",
       .min = 1,
       .max = MAX_PAGE_SIZE},
      {.name = "offset",
       .type = engine::Type::integer,
       .dflt = 0,
       .help = "items to skip",
       .min = 0,
       .max = 1LL << 40},
  };
}

// Clamps the page into [0, total]. For example, total 6, offset 2 and limit 4 give [2,6), while
// offset 10 gives the empty [6,6).
Range page_range(long long total, const Value& args) {
  long long offset = args.value("offset", 0LL);
  long long limit = args.value("limit", DEFAULT_PAGE_SIZE);
  long long first = std::min(offset, total);
  // Taking min before adding keeps first + limit from overflowing when limit is NO_LIMIT, and
  // total - first is never negative because first <= total.
  long long end = first + std::min(limit, total - first);
  return {static_cast<std::size_t>(first), static_cast<std::size_t>(end)};
}

Value page_answer(const std::string& key, Value page_items, long long total, const Value& args,
                  const Value& rest) {
  long long offset = args.value("offset", 0LL);
  long long shown = static_cast<long long>(page_items.size());
  // Room for the three fixed members plus those of `rest`.
  Value answer = record(3 + rest.size());
  answer[key] = std::move(page_items);
  answer["total_count"] = total;
  // With total 6: offset 2 with 4 shown gives false, and offset 0 with limit 4 gives true.
  answer["has_more"] = offset + shown < total;
  // `rest` can never replace the page, total_count or has_more. Its other members follow in its
  // own order.
  for (auto it = rest.begin(); it != rest.end(); ++it)
    if (it.key() != key && it.key() != "total_count" && it.key() != "has_more")
      answer[it.key()] = *it;
  return answer;
}

long long total_of(const std::string& key, const Value& answer) {
  auto total = answer.find("total_count");
  // A total_count that is not an integer is ignored, and the count of held items is used instead.
  if (total != answer.end() && total->is_number_integer()) return total->get<long long>();
  return static_cast<long long>(answer.at(key).size());
}

Value page_of(const std::string& key, const Value& whole, const Value& args) {
  const Value& all = whole.at(key);
  long long total = total_of(key, whole);
  Range range = page_range(total, args);
  Value items = Value::array();
  // at(i) throws when the page reaches past the items held. For example, a kept answer with
  // total_count 50 but 10 items held, asked for offset 20.
  for (std::size_t i = range.first; i < range.end; ++i) items.push_back(all.at(i));
  return page_answer(key, std::move(items), total, args, whole);
}

Value record(std::size_t members) {
  Value r = Value::object();
  r.get_ref<Value::object_t&>().reserve(members);
  return r;
}

long long meta_count(const engine::Context& ctx, const char* key) {
  try {
    // An absent key reads as "0". A value that stoll cannot parse, or that is out of range, also
    // gives 0.
    return std::stoll(ctx.db.meta(key).value_or("0"));
  } catch (const std::exception&) {
    return 0;
  }
}

std::optional<std::string> text_arg(const Value& args, const char* name) {
  auto it = args.find(name);
  // A value that is not a string, such as null or a number, is treated as absent.
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> component_arg(const engine::Context& ctx, const Value& args) {
  std::optional<std::string> component = text_arg(args, "component");
  if (!component || component->empty()) return std::nullopt;
  // A component exists only while some indexed file carries it. LIMIT 1 stops at the first such
  // file.
  store::Stmt q = ctx.db.prepare("SELECT 1 FROM files WHERE component = ?1 LIMIT 1");
  q.bind(1, *component);
  if (!q.step()) throw engine::ToolError("Component not found: " + *component);
  return component;
}

std::string confined_path(const std::string& path) {
  if (path.find('\0') != std::string::npos)
    throw engine::ToolError("Invalid path: it holds a NUL byte");
  if (path.starts_with("/"))
    throw engine::ToolError("Path must be relative to the project: " + path);
  size_t start = 0;
  // Checks each "/"-separated segment, including the empty one after a trailing slash, and rejects
  // a segment that is exactly "..". So "a..b" passes, while "src/../../x.py" fails at its second
  // segment.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (path.compare(start, slash - start, "..") == 0)
      throw engine::ToolError("Path must stay inside the project: " + path);
    start = slash + 1;
  }
  // When normalize_relative gives nothing, the result is "", which indexed_file then reports as
  // not found.
  return paths::normalize_relative(path).value_or("");
}

IndexedFile indexed_file(const engine::Context& ctx, const std::string& path) {
  std::string rel = confined_path(path);
  store::Stmt q = ctx.db.prepare("SELECT id, path, language FROM files WHERE path = ?1");
  q.bind(1, rel);
  // An empty result, from "" or ".", is refused without reading a row. The error shows the path as
  // given, not its normalized form.
  if (rel.empty() || !q.step()) throw engine::ToolError("File not found in index: " + path);
  return {q.int_at(0), q.text_at(1), q.text_at(2)};
}

}  // namespace talmeq_ostrel::toolkit
