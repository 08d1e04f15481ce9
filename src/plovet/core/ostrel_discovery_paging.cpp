// The paging loop that the command-line and the daemon route share.

#include <cstdint>
#include <utility>

#include "plovet/base/errors.hpp"
#include "plovet/core/ostrel_discovery_internal.hpp"

namespace plovet::core::ostrel_discovery {

namespace base = plovet::base;

namespace {

// A new record of the caller's arguments, never the caller's own.
Value copy_of_args(const Value& args) {
  if (args.is_null()) return Value::object();
  if (!args.is_object()) throw base::TypeError("tool arguments must be a record");
  return args;
}

// The items of one page answer: its member `result_key` (the page keeps an empty list in its
// place), or none when absent.
Value take_page_items(Value& answer, const std::string& result_key) {
  if (!answer.is_object()) throw base::TypeError("page answer is not an object");
  auto items = answer.find(result_key);
  if (items == answer.end()) return Value::array();
  if (!items->is_array()) throw base::TypeError("page member '" + result_key + "' is not a list");
  return std::exchange(*items, Value::array());
}

// What the tool says of its answer's completeness, from every page into `carried`: "truncated"
// true when any page says so, each other member as the first page that holds it gives it.
void carry_completeness(const Value& answer, Value& carried) {
  for (std::string_view name : COMPLETENESS_MEMBERS) {
    auto member = answer.find(name);
    if (member == answer.end()) continue;
    auto kept = carried.find(name);
    if (kept == carried.end())
      carried[std::string(name)] = *member;
    else if (name == "truncated" && base::truthy(*member))
      *kept = *member;
  }
}

}  // namespace

QueryResult page_through(const Value& args, int limit, const std::string& result_key,
                         const std::function<PageOutcome(const Value& page_args)>& fetch) {
  Value page_args = copy_of_args(args);
  page_args["limit"] = limit;
  Value all_results = Value::array();
  Value total_count = 0;
  Value carried = Value::object();
  std::int64_t offset = 0;
  for (int page = 0; page < MAX_PAGES; ++page) {
    // Set in place after the first page, so "offset" always follows "limit".
    page_args["offset"] = offset;
    PageOutcome outcome = fetch(page_args);
    if (!outcome.ok) return outcome.value;
    Value items = take_page_items(outcome.value, result_key);
    carry_completeness(outcome.value, carried);
    for (Value& item : items) all_results.push_back(std::move(item));
    total_count = base::member_or(outcome.value, "total_count", items.size());
    if (!base::truthy(base::member_or(outcome.value, "has_more", false)) || items.empty()) break;
    offset += static_cast<std::int64_t>(items.size());
  }
  PagedData data = paged_data(result_key, std::move(all_results), std::move(total_count));
  // In the order of the list, whatever the pages' order.
  for (std::string_view name : COMPLETENESS_MEMBERS)
    if (auto kept = carried.find(name); kept != carried.end())
      data[std::string(name)] = std::move(*kept);
  return query_success(std::move(data));
}

}  // namespace plovet::core::ostrel_discovery
