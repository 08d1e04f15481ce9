// The answer cache on the shop: pages from the cache are the pages the engine answers afresh,
// byte for byte; a refresh that writes, an expired entry and a full cache make it work an answer
// out again; errors are never kept.

#include "talmeq_ostrel/tools/answer_cache.hpp"

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "support/ostrel_fixture.hpp"
#include "support/ostrel_shop_fixture.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/tools/table.hpp"

namespace talmeq_ostrel::answer_cache {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using plovet::testing::TempDir;

struct Query {
  const char* tool;
  Value arguments;
};

// At least one query per paged tool, each with two or more items.
const Query kPagedQueries[] = {
    {"list-files", Value::object()},
    {"list-files", {{"pattern", "src/**"}, {"include_stats", false}}},
    {"search-symbols", {{"query", "%"}}},
    {"search-symbols", {{"query", "%"}, {"kind", "function"}}},
    {"search-symbols", {{"query", "%Product"}}},
    {"search-code", {{"query", "return"}}},
    {"search-code", {{"query", "def \\w+\\("}, {"is_regex", true}}},
    {"get-hotspots", Value::object()},
    {"get-hotspots", {{"group_by", "component"}}},
    {"get-callers", {{"fqn", "src.shop.pricing.compute_price"}}},
    {"get-references", {{"fqn", "Product"}}},
    {"get-dead-code", Value::object()},
    {"get-api-endpoints", Value::object()},
};

class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    plovet::testing::make_ostrel_shop(dir_.path());
    plovet::testing::write_file(dir_.path() / "src/shop/legacy.py",
                                "def old_rebate(item):\n    return 1\n\n\n"
                                "def old_coupon(item):\n    return 2\n");
    plovet::testing::commit_dated(dir_.path(), "legacy", 1);
    indexer::refresh_locked(dir_.path());
  }
  Value args(const char* tool, Value arguments, long long limit, long long offset) {
    arguments["limit"] = limit;
    arguments["offset"] = offset;
    return engine::args_from_json(*engine::find_tool(tool), arguments);
  }
  // One page through `cache`, and the same page worked out afresh, as the daemon prints them.
  std::pair<std::string, std::string> page(AnswerCache& cache, const char* tool,
                                           const Value& arguments, long long limit = 1,
                                           long long offset = 1) {
    const engine::Tool& t = *engine::find_tool(tool);
    auto db = store::Db::open(dir_.path(), false);
    Value checked = args(tool, arguments, limit, offset);
    return {engine::to_json(cache.call(t, {db, dir_.path()}, checked)),
            engine::to_json(engine::call(t, {db, dir_.path()}, checked))};
  }
  TempDir dir_;
};

TEST_F(Cache, EveryPageFromTheCacheIsTheAnswerWorkedOutAfresh) {
  std::set<std::string> covered;
  AnswerCache cache;
  for (const auto& q : kPagedQueries) {
    const engine::Tool& tool = *engine::find_tool(q.tool);
    auto db = store::Db::open(dir_.path(), false);
    Value whole = engine::call_whole(tool, {db, dir_.path()}, args(q.tool, q.arguments, 1, 0));
    long long total = static_cast<long long>(whole.at(tool.item_key).size());
    ASSERT_GE(total, 2) << q.tool << " " << q.arguments.dump();
    covered.insert(q.tool);
    for (long long limit : {1, 2, 3}) {
      Value joined = Value::array();
      for (long long offset = 0; offset <= total + limit; offset += limit) {
        auto [cached, afresh] = page(cache, q.tool, q.arguments, limit, offset);
        ASSERT_EQ(cached, afresh) << q.tool << " limit " << limit << " offset " << offset;
        if (offset == limit) cache.compact();  // later pages come from the compact form
        Value answer = Value::parse(cached);
        for (const auto& item : answer.at(tool.item_key)) joined.push_back(item);
      }
      EXPECT_EQ(joined, whole.at(tool.item_key)) << q.tool << " limit " << limit;
    }
  }
  std::set<std::string> paged;
  for (const auto& tool : tools::TOOLS()) {
    bool has_limit = false;
    for (const auto& p : tool.params) has_limit = has_limit || p.name == "limit";
    EXPECT_EQ(has_limit, tool.paging != engine::Paging::none) << tool.name;
    EXPECT_EQ(tool.item_key.empty(), tool.paging == engine::Paging::none) << tool.name;
    if (tool.paging != engine::Paging::none) paged.insert(tool.name);
  }
  EXPECT_EQ(covered, paged);
}

TEST_F(Cache, ARefreshThatWritesGivesTheNewAnswer) {
  AnswerCache cache;
  auto [before, afresh] = page(cache, "get-references", {{"fqn", "Cart"}}, 100, 1);
  EXPECT_EQ(before, afresh);
  EXPECT_EQ(cache.size(), 1u);
  fs::path app = dir_.path() / "src/api/app.py";
  plovet::testing::write_file(app, "# Cart first\n" + plovet::testing::read_file(app));

  // The index has not seen the change yet: the kept answer holds, though the file reads anew.
  auto [kept, now] = page(cache, "get-references", {{"fqn", "Cart"}}, 100, 1);
  EXPECT_EQ(kept, before);
  EXPECT_NE(now, before);

  indexer::refresh_locked(dir_.path());
  auto [after, afresh_after] = page(cache, "get-references", {{"fqn", "Cart"}}, 100, 1);
  EXPECT_EQ(after, afresh_after);
  EXPECT_NE(after, before);
}

TEST_F(Cache, AnExpiredEntryIsWorkedOutAgain) {
  // A commit moves the history get-hotspots reads without changing the index.
  AnswerCache kept_cache, expired_cache({.max_age = 0ms});
  Value by_component = {{"group_by", "component"}};
  auto [kept_before, a] = page(kept_cache, "get-hotspots", by_component, 10, 0);
  auto [expired_before, b] = page(expired_cache, "get-hotspots", by_component, 10, 0);
  plovet::testing::write_file(dir_.path() / "src/api/app.py",
                              plovet::testing::read_file(dir_.path() / "src/api/app.py") + "#\n");
  plovet::testing::commit_dated(dir_.path(), "touch the api", 0);

  auto [kept_after, c] = page(kept_cache, "get-hotspots", by_component, 10, 0);
  auto [expired_after, afresh] = page(expired_cache, "get-hotspots", by_component, 10, 0);
  EXPECT_EQ(kept_after, kept_before);
  EXPECT_EQ(expired_after, afresh);
  EXPECT_NE(expired_after, expired_before);
}

TEST_F(Cache, ToolsThatPageThemselvesKeepTheirFirstItemsFromTheSecondPageOn) {
  AnswerCache cache;
  page(cache, "search-symbols", {{"query", "%"}}, 2, 0);
  EXPECT_EQ(cache.size(), 0u);
  page(cache, "search-symbols", {{"query", "%"}}, 2, 2);
  EXPECT_EQ(cache.size(), 1u);
  // search-code searches again for each page: as on the command line, its first items are kept
  // from its second page on.
  page(cache, "search-code", {{"query", "return"}}, 2, 0);
  EXPECT_EQ(cache.size(), 1u);
  auto [served, afresh] = page(cache, "search-code", {{"query", "return"}}, 2, 2);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(served, afresh);
  const engine::Tool& unpaged = *engine::find_tool("get-file-symbols");
  auto db = store::Db::open(dir_.path(), false);
  cache.call(unpaged, {db, dir_.path()},
             engine::args_from_json(unpaged, {{"path", "src/shop/cart.py"}}));
  EXPECT_EQ(cache.size(), 2u);
}

// A tool that pages in SQL keeps the first MOST_KEPT_ITEMS items of a longer list: the pages
// among them are cut from them, a page beyond them is worked out alone, and every page is the
// page worked out afresh, also once the kept items are in compact form.
TEST_F(Cache, ALongSqlPagedListKeepsItsFirstItems) {
  std::string many;
  for (int i = 0; i < MOST_KEPT_ITEMS + 5; ++i)
    many += "def many_" + std::to_string(i) + "():\n    pass\n";
  plovet::testing::write_file(dir_.path() / "src/many.py", many);
  indexer::refresh_locked(dir_.path());
  AnswerCache cache;
  const Value all = {{"query", "many_%"}};
  for (bool compacted : {false, true}) {
    for (long long offset : {1, 500, 9998, 9999, 10004, 10010}) {
      auto [served, afresh] = page(cache, "search-symbols", all, 2, offset);
      EXPECT_EQ(served, afresh) << offset << (compacted ? " compacted" : "");
    }
    cache.compact();
  }
  EXPECT_EQ(cache.size(), 1u);
}

TEST_F(Cache, ErrorsAreNeverKept) {
  const Query bad[] = {
      {"search-code", {{"query", "("}, {"is_regex", true}}},
      {"list-files", {{"path", "../elsewhere"}}},
  };
  AnswerCache cache;
  auto db = store::Db::open(dir_.path(), false);
  for (const auto& q : bad) {
    const engine::Tool& tool = *engine::find_tool(q.tool);
    for (long long offset : {0, 1})
      EXPECT_THROW(cache.call(tool, {db, dir_.path()}, args(q.tool, q.arguments, 1, offset)),
                   engine::ToolError)
          << q.tool;
  }
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(Cache, KeepsAtMostItsEntriesAndBytes) {
  struct Case {
    Settings settings;
    size_t kept;
  } cases[] = {
      {{.max_entries = 2}, 2},
      {{.max_entries = 0}, 0},
      {{.max_bytes = 10}, 0},  // each of the answers is larger
  };
  for (const auto& c : cases) {
    AnswerCache cache(c.settings);
    for (const auto& q : kPagedQueries) {
      page(cache, q.tool, q.arguments);
      cache.compact();
    }
    EXPECT_EQ(cache.size(), c.kept);
    auto [cached, afresh] = page(cache, "get-dead-code", Value::object());
    EXPECT_EQ(cached, afresh);
  }
}

TEST_F(Cache, AnIdleDaemonForgetsWhatNoPageWasCutFromLately) {
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  AnswerCache cache({.now = [now] { return *now; }});
  page(cache, "get-dead-code", Value::object());
  page(cache, "get-references", {{"fqn", "Product"}});
  cache.compact();
  EXPECT_FALSE(cache.forget_stale(1h));  // both in use within the hour
  EXPECT_EQ(cache.size(), 2u);
  *now += 1s;
  {
    // A page cut from one of them again, just now.
    auto db = store::Db::open(dir_.path(), false);
    cache.call(*engine::find_tool("get-references"), {db, dir_.path()},
               args("get-references", {{"fqn", "Product"}}, 1, 1));
  }
  EXPECT_FALSE(cache.forget_stale(1001ms));  // both used within the last 1001 ms
  EXPECT_TRUE(cache.forget_stale(1s));
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_TRUE(cache.forget_stale(0ms));
  EXPECT_EQ(cache.size(), 0u);
  AnswerCache aged({.max_age = 0ms});
  page(aged, "get-dead-code", Value::object());
  EXPECT_TRUE(aged.forget_stale(1h));  // past its age, however lately used
}

TEST_F(Cache, ServesSeveralThreadsAtOnce) {
  AnswerCache cache({.max_entries = 3});
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (const auto& q : kPagedQueries) {
          auto [cached, afresh] = page(cache, q.tool, q.arguments, 2, 2);
          mismatches[t] += cached != afresh;
          cache.compact();
        }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace talmeq_ostrel::answer_cache
