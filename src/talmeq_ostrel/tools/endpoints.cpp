// get-api-endpoints: the HTTP routes the index found in the source (routes.hpp).

#include <map>
#include <memory>
#include <optional>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/lang/common/routes.hpp"
#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/model/route_prefixes.hpp"
#include "talmeq_ostrel/tools/coverage.hpp"
#include "talmeq_ostrel/tools/table.hpp"
#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::tools {

namespace {

// The mounts of the routes of `language`, made when first asked for; nullptr when it has none.
routes::Mounts* mounts_of(std::map<std::string, std::unique_ptr<routes::Mounts>>& made,
                          const std::string& language, const Context& ctx) {
  auto [it, added] = made.try_emplace(language);
  if (added) {
    const languages::Language* row = languages::find(language);
    if (row && row->routes && row->routes->mounts)
      it->second = row->routes->mounts(ctx.db, ctx.root);
  }
  return it->second.get();
}

// Names in `answer` the mounts that could not be followed, when there are any: the routes under
// them are missing from the answer.
void add_unfollowed(Value& answer,
                    const std::map<std::string, std::unique_ptr<routes::Mounts>>& mounts) {
  std::vector<std::string> places;
  for (const auto& [language, m] : mounts)
    if (m)
      for (auto& place : m->unfollowed()) places.push_back(std::move(place));
  if (places.empty()) return;
  Value first = Value::array();
  for (size_t i = 0; i < places.size() && i < 5; ++i) first.push_back(places[i]);
  answer["unfollowed_mounts"] = {{"count", places.size()}, {"places", std::move(first)}};
  coverage::add_note(
      answer,
      "some URL lists are mounted where the index cannot follow them (an include() of a list "
      "built at run time, unfollowed_mounts): the routes under them are not listed");
}

}  // namespace

Value get_api_endpoints(const Context& ctx, const Value& args) {
  // Every route is of kind "http"; the filter also takes a method, in any case ("get", "POST").
  // Routes of test files are the tests' own, not the project's API.
  auto kind = toolkit::text_arg(args, "kind");
  std::string filter = plovet::base::to_upper(kind.value_or(""));
  bool all = filter.empty() || filter == "HTTP";
  store::Stmt q = ctx.db.prepare(
      "SELECT e.method, e.path, e.handler, f.path, e.line, e.framework, f.language FROM endpoints "
      "e "
      "JOIN files f ON f.id = e.file_id WHERE f.is_test = 0 AND (?1 IS NULL OR e.method = ?1) "
      "ORDER BY f.path, e.line, "
      "e.id");
  if (!all) q.bind(1, filter);
  Value items = Value::array();
  std::optional<route_prefixes::Prefixes> prefixes;  // read when a route may have a router prefix
  std::map<std::string, std::unique_ptr<routes::Mounts>> mounts;  // per language, when first used
  while (q.step()) {
    std::string written = q.text_at(1), framework = q.text_at(5);
    int line = static_cast<int>(q.int_at(4));
    std::vector<std::string> full{written};  // the route's path under each of its mounts
    if (framework == "fastapi" || framework == "flask" || framework == "express") {
      if (!prefixes) prefixes.emplace(ctx.db, ctx.root);
      full = {routes::join_url_path(prefixes->prefix_of(q.text_at(3), line), written)};
    } else if (routes::Mounts* m = mounts_of(mounts, q.text_at(6), ctx)) {
      auto mounted = m->prefixes_of(q.text_at(3), line);
      if (!mounted.empty()) full.clear();
      for (const auto& prefix : mounted) full.push_back(routes::join_url_path(prefix, written));
    }
    for (const auto& path : full)
      items.push_back({{"method", q.text_at(0)},
                       {"path", path},
                       {"handler", q.text_at(2)},
                       {"file", q.text_at(3)},
                       {"line", q.int_at(4)},
                       {"framework", q.text_at(5)},
                       {"kind", "http"}});
  }
  Value answer = Value::object();
  answer["endpoints"] = std::move(items);
  add_unfollowed(answer, mounts);
  return answer;
}

}  // namespace talmeq_ostrel::tools
