// index-status and list-files.

#include <optional>

#include "plovet/base/strings.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/text/glob.hpp"
#include "talmeq_ostrel/tools/coverage.hpp"
#include "talmeq_ostrel/tools/table.hpp"
#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::tools {

namespace {

// Why the index is degraded: no ctags, or the ctags runs of the last refresh failed.
std::string degraded_reason(const Context& ctx, const std::string& ctags) {
  if (ctags == "missing") return "ctags not found: files are indexed without symbols";
  return ctx.db.meta(indexer::META_CTAGS_FAILURE).value_or("ctags failed");
}

// The meta value `key` as JSON, `fallback` when it is absent or not of the same type.
Value meta_json(const Context& ctx, const char* key, Value fallback) {
  Value v = Value::parse(ctx.db.meta(key).value_or(""), nullptr, false);
  return v.type() == fallback.type() ? v : fallback;
}

// Why the index is partial: the languages of its files that no reader gives symbols of.
std::string unread_reason(const std::vector<std::string>& unread) {
  return "no reader of symbols for " + plovet::base::join(unread, ", ") +
         ": their files are indexed without symbols";
}

// The index's health, its reason and, while stale, since when, put into `answer`. The first state
// that holds wins: "stale" while the index could not be refreshed (the caller says so), "degraded"
// while ctags is missing or its runs failed, "partial" while a language of the index's files has
// no reader (`unread`), else "healthy".
void put_health(const Context& ctx, const std::string& ctags,
                const std::vector<std::string>& unread, Value& answer) {
  if (ctx.stale) {
    answer["health"] = "stale";
    answer["health_reason"] = ctx.stale->reason;
    answer["stale_since"] = ctx.stale->since;
    return;
  }
  if (ctags != "ok") {
    answer["health"] = "degraded";
    answer["health_reason"] = degraded_reason(ctx, ctags);
  } else if (!unread.empty()) {
    answer["health"] = "partial";
    answer["health_reason"] = unread_reason(unread);
  } else {
    answer["health"] = "healthy";
  }
}

}  // namespace

Value index_status(const Context& ctx, const Value&) {
  auto last = ctx.db.meta(indexer::META_LAST_INDEXED);
  std::string ctags = ctx.db.meta(indexer::META_CTAGS).value_or("missing");
  Value languages = meta_json(ctx, indexer::META_LANGUAGES, Value::object());
  std::vector<std::string> unread = coverage::unread_languages(ctx);
  // A failure of ctags says more than a language without a reader, and wins.
  bool partial = ctags == "ok" && !unread.empty();
  Value answer = Value::object();
  answer["status"] = last ? "ready" : "not_indexed";
  put_health(ctx, ctags, unread, answer);
  answer["unread_languages"] = Value(unread);
  answer["files_indexed"] = toolkit::meta_count(ctx, indexer::META_FILES);
  answer["symbols_indexed"] = toolkit::meta_count(ctx, indexer::META_SYMBOLS);
  answer["languages"] = std::move(languages);
  answer["coverage"] = coverage::by_language(ctx);
  answer["last_indexed"] = last ? Value(*last) : Value(nullptr);
  answer["symbol_extraction"] = partial ? "partial" : ctags;
  answer["too_large_files"] =
      meta_json(ctx, indexer::META_TOO_LARGE, {{"count", 0}, {"paths", Value::array()}});
  answer["skipped_files"] =
      meta_json(ctx, indexer::META_SKIPPED, {{"count", 0}, {"paths", Value::array()}});
  answer["vendored_or_generated"] =
      meta_json(ctx, indexer::META_OUT_OF_SCOPE,
                {{"count", 0}, {"vendored", 0}, {"generated", 0}, {"minified", 0}});
  answer["root"] = ctx.root.string();
  answer["version"] = PLOVET_VERSION;
  return answer;
}

Value indexing_status() {
  return {{"status", "indexing"},
          {"health", "healthy"},
          {"unread_languages", Value::array()},
          {"files_indexed", 0},
          {"symbols_indexed", 0}};
}

Value list_files(const Context& ctx, const Value& args) {
  std::optional<glob::Glob> pattern;
  if (auto p = toolkit::text_arg(args, "pattern"); p && !p->empty()) pattern.emplace(*p);
  std::string folder = toolkit::confined_path(toolkit::text_arg(args, "path").value_or(""));
  auto component = toolkit::component_arg(ctx, args);
  bool stats = args.value("include_stats", true);

  // Folder prefix: "a/b" selects a/b itself and everything below a/b/ ("0" follows "/").
  std::string sql =
      "SELECT path, language, symbol_count, size, component, is_test FROM files WHERE 1";
  if (!folder.empty()) sql += " AND (path = ?1 OR (path >= ?1 || '/' AND path < ?1 || '0'))";
  if (component) sql += " AND component = ?2";
  sql += " ORDER BY path";
  store::Stmt q = ctx.db.prepare(sql);
  if (!folder.empty()) q.bind(1, folder);
  if (component) q.bind(2, *component);

  long long offset = args.value("offset", 0LL),
            limit = args.value("limit", toolkit::DEFAULT_PAGE_SIZE);
  long long total = 0;
  Value items = Value::array();
  while (q.step()) {
    std::string path = q.text_at(0);
    if (pattern && !pattern->matches(path)) continue;
    if (total++ < offset || total > offset + limit) continue;
    Value record = Value::object();
    record["path"] = path;
    record["language"] = q.text_at(1);
    if (stats) record["symbol_count"] = q.int_at(2);
    record["size"] = q.int_at(3);
    record["component"] = q.text_at(4);
    record["is_test"] = q.int_at(5) != 0;
    items.push_back(std::move(record));
  }
  return toolkit::page_answer("files", std::move(items), total, args);
}

}  // namespace talmeq_ostrel::tools
