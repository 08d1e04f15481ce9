// get-callers, get-references and analyze-impact on the shop: compute_price is called from two
// places, unused_discount from none.

#include <gtest/gtest.h>

#include "support/ostrel_shop_fixture.hpp"
#include "support/ostrel_tools.hpp"
#include "talmeq_ostrel/model/usage.hpp"

namespace talmeq_ostrel::tools {
namespace {

using V = std::vector<std::string>;

// Adds one formatter to the shop fixture so a list of callers can be compared as short strings;
// query and column come from ShopTools.
class UsageTools : public plovet::testing::ShopTools {
 protected:
  // "name file:call_line @depth" of each caller.
  static V calls(const Value& callers) {
    // Keeps the answer's order, so every comparison below also checks it: by depth, then by file
    // path, as the expected lists show.
    V out;
    for (const auto& c : callers)
      out.push_back(c["name"].get<std::string>() + " " + c["file"].get<std::string>() + ":" +
                    std::to_string(c["call_line"].get<int>()) + " @" +
                    std::to_string(c["depth"].get<int>()));
    return out;
  }
};

TEST_F(UsageTools, CallersOfAFunctionCalledFromTwoPlaces) {
  // Depth 1 gives only the functions that call compute_price themselves: preview and total.
  Value direct = query("get-callers", {{"fqn", "shop.pricing.compute_price"}, {"depth", 1}});
  EXPECT_EQ(calls(direct["callers"]),
            (V{"preview src/shop/cart.py:14 @1", "total src/shop/pricing.py:7 @1"}));
  // "line" is where the enclosing method preview is defined (13), and "call_line" is where it
  // calls compute_price (14).
  EXPECT_EQ(direct["callers"][0], (Value{{"name", "preview"},
                                         {"fqn", "shop.cart.Cart.preview"},
                                         {"kind", "method"},
                                         {"file", "src/shop/cart.py"},
                                         {"line", 13},
                                         {"call_line", 14},
                                         {"depth", 1}}));
  EXPECT_EQ(direct["precision"], "name-based");

  // Without "depth" the search goes two levels, adding the four callers of preview and total at
  // depth 2. The "src." prefix differs from the indexed "shop.pricing.compute_price", yet the
  // callers are the same.
  EXPECT_EQ(calls(query("get-callers", {{"fqn", "src.shop.pricing.compute_price"}})["callers"]),
            (V{"preview src/shop/cart.py:14 @1", "total src/shop/pricing.py:7 @1",
               "show_cart src/api/app.py:13 @2", "checkout src/shop/cart.py:18 @2",
               "test_checkout tests/test_cart.py:7 @2", "test_total tests/test_pricing.py:5 @2"}));
  // Found by name alone when the qualified name is not indexed.
  EXPECT_EQ(query("get-callers", {{"fqn", "elsewhere.compute_price"}, {"depth", 1}})["total_count"],
            2);

  // A function nothing calls gives an empty list, a count of 0 and no further page, not an error.
  Value never = query("get-callers", {{"fqn", "src.shop.pricing.unused_discount"}});
  EXPECT_EQ(never["callers"], Value::array());
  EXPECT_EQ(never["total_count"], 0);
  EXPECT_EQ(never["has_more"], false);
}

TEST_F(UsageTools, PagesHoldExactlyTheCallersThatRemain) {
  Value all = query("get-callers", {{"fqn", "compute_price"}, {"depth", 3}});
  ASSERT_EQ(all["total_count"], 7);
  EXPECT_EQ(calls(all["callers"]).back(), "test_checkout tests/test_cart.py:8 @3");
  Value joined = Value::array();
  // Offsets 0, 3 and 6 give pages of 3, 3 and 1 callers; has_more is true for the first two only.
  for (int offset = 0; offset < 7; offset += 3) {
    Value page = query("get-callers",
                       {{"fqn", "compute_price"}, {"depth", 3}, {"limit", 3}, {"offset", offset}});
    EXPECT_EQ(page["callers"].size(), static_cast<size_t>(std::min(3, 7 - offset)));
    EXPECT_EQ(page["total_count"], 7);
    EXPECT_EQ(page["has_more"], offset + 3 < 7);
    for (auto& c : page["callers"]) joined.push_back(c);
  }
  // The pages joined equal the one-shot list, so paging neither drops nor repeats a caller and
  // keeps the same order.
  EXPECT_EQ(joined, all["callers"]);
}

TEST_F(UsageTools, ReferencesWithTheirKinds) {
  Value r = query("get-references", {{"fqn", "src.shop.pricing.compute_price"}});
  EXPECT_EQ(r["references"], (Value::array({
                                 {{"file", "src/shop/cart.py"},
                                  {"line", 2},
                                  {"column", 29},
                                  {"text", "from .pricing import total, compute_price"},
                                  {"kind", "import"}},
                                 {{"file", "src/shop/cart.py"},
                                  {"line", 14},
                                  {"column", 17},
                                  {"text", "        return [compute_price(p) for p in self.items]"},
                                  {"kind", "call"}},
                                 {{"file", "src/shop/pricing.py"},
                                  {"line", 7},
                                  {"column", 16},
                                  {"text", "    return sum(compute_price(i) for i in items)"},
                                  {"kind", "call"}},
                             })));
  EXPECT_EQ(r["precision"], "name-based");
  V kinds;
  // Product shows the other kinds: its imports, plain uses, and models.py:11, where a class names
  // Product as its parent.
  Value product = query("get-references", {{"fqn", "Product"}});
  for (const auto& ref : product["references"])
    kinds.push_back(ref["file"].get<std::string>() + ":" + std::to_string(ref["line"].get<int>()) +
                    " " + ref["kind"].get<std::string>());
  EXPECT_EQ(kinds, (V{"src/reports/summary.py:1 import", "src/reports/summary.py:5 reference",
                      "src/shop/cart.py:1 import", "src/shop/cart.py:10 reference",
                      "src/shop/models.py:11 inherit"}));
  // The definition line of unused_discount is not counted as a reference, so the count is 0.
  EXPECT_EQ(query("get-references", {{"fqn", "unused_discount"}})["total_count"], 0);
}

TEST_F(UsageTools, ImpactOfAChange) {
  Value impact = query("analyze-impact", {{"fqn", "src.shop.pricing.compute_price"}});
  EXPECT_EQ(impact["found"], true);
  // Without "depth", analyze-impact follows callers three levels.
  EXPECT_EQ(impact["depth"], 3);
  EXPECT_EQ(column(impact["direct"], "name"), (V{"preview", "total"}));
  EXPECT_EQ(column(impact["transitive"], "name"),
            (V{"show_cart", "checkout", "test_checkout", "test_total"}));
  // Test files among the callers are not in affected_files. affected_tests lists
  // tests/test_app.py, which holds none of the listed callers, so it is more than the test files
  // among them.
  EXPECT_EQ(impact["affected_files"],
            (Value{"src/api/app.py", "src/shop/cart.py", "src/shop/pricing.py"}));
  EXPECT_EQ(impact["affected_tests"],
            (Value{"tests/test_app.py", "tests/test_cart.py", "tests/test_pricing.py"}));
  EXPECT_EQ(impact["affected_components"], (Value{"src/api", "src/shop"}));
  EXPECT_EQ(impact["risk"], "medium");
  // 6 is the 2 direct callers plus the 4 transitive ones.
  EXPECT_EQ(impact["total_affected"], 6);
  EXPECT_EQ(impact["precision"], "name-based");

  // At depth 1 and without tests only the two direct callers' files remain, and the risk drops to
  // low.
  Value code_only =
      query("analyze-impact",
            {{"fqn", "src.shop.pricing.compute_price"}, {"depth", 1}, {"include_tests", false}});
  EXPECT_EQ(column(code_only["direct"], "name"), (V{"preview", "total"}));
  EXPECT_EQ(code_only["transitive"], Value::array());
  EXPECT_EQ(code_only["affected_files"], (Value{"src/shop/cart.py", "src/shop/pricing.py"}));
  EXPECT_EQ(code_only["affected_tests"], Value::array());
  EXPECT_EQ(code_only["risk"], "low");

  // An unknown name is reported with found false and empty lists, not as an error.
  Value unknown = query("analyze-impact", {{"fqn", "shop.nothing_here"}});
  EXPECT_EQ(unknown["found"], false);
  EXPECT_EQ(unknown["affected_files"], Value::array());
  EXPECT_EQ(unknown["total_affected"], 0);
  EXPECT_EQ(unknown["risk"], "low");
}

TEST_F(UsageTools, DeadCodeIsTheFunctionNothingCalls) {
  Value dead = query("get-dead-code");
  EXPECT_EQ(dead["symbols"], (Value::array({{{"name", "unused_discount"},
                                             {"fqn", "shop.pricing.unused_discount"},
                                             {"kind", "function"},
                                             {"file", "src/shop/pricing.py"},
                                             {"line", 14},
                                             {"reason", "never used outside its definition"}}})));
  EXPECT_EQ(dead["precision"], "name-based");
  // A component filter keeps only the dead symbols under that folder.
  EXPECT_EQ(query("get-dead-code", {{"component", "src/shop"}})["total_count"], 1);
  EXPECT_EQ(query("get-dead-code", {{"component", "src/api"}})["total_count"], 0);
}

// A name called on more lines than a page may hold: ping() defined once and called 12,000 times.
class ManyCalls : public ::testing::Test {
 protected:
  using Value = engine::Value;
  // 12,000 calls are more than the 10,000-item page asked for below, so the answer spreads over
  // two pages.
  static constexpr int kCalls = 12000;
  static void SetUpTestSuite() {
    dir_ = new plovet::testing::TempDir;
    std::string calls = "from lib import ping\n\n\ndef main():\n";
    for (int i = 0; i < kCalls; ++i) calls += "    ping()\n";
    plovet::testing::write_file(dir_->path() / "lib.py", "def ping():\n    return 1\n");
    plovet::testing::write_file(dir_->path() / "calls.py", calls);
    plovet::testing::init_repo(dir_->path());
    // Indexed before any query runs, because the tools read only the index.
    indexer::refresh_locked(dir_->path());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static Value query(const char* tool, const Value& args) {
    return plovet::testing::call_tool(dir_->path(), tool, args);
  }
  // Shared by the static SetUpTestSuite, query and TearDownTestSuite.
  static inline plovet::testing::TempDir* dir_ = nullptr;
};

TEST_F(ManyCalls, CallersAndReferencesPageThroughEveryItem) {
  struct Case {
    const char* tool;
    const char* key;
    long long items;  // the import line is a reference too, but no call
  };
  for (const Case& c :
       {Case{"get-callers", "callers", kCalls}, Case{"get-references", "references", kCalls + 1}}) {
    SCOPED_TRACE(c.tool);
    // The page at offset 10,000 holds the last 2,000 callers or 2,001 references. truncated is
    // false because the tool's search has no step bound and reaches every site.
    Value last = query(c.tool, {{"fqn", "ping"}, {"limit", 10000}, {"offset", 10000}});
    EXPECT_EQ(last["total_count"], c.items);
    EXPECT_EQ(last[c.key].size(), static_cast<size_t>(c.items - 10000));
    EXPECT_EQ(last["has_more"], false);
    EXPECT_EQ(last["truncated"], false);
    Value first = query(c.tool, {{"fqn", "ping"}, {"limit", 10000}});
    EXPECT_EQ(first["has_more"], true);
    EXPECT_EQ(first["truncated"], false);
  }
}

TEST_F(ManyCalls, ASearchPastItsStepsAnswersWhatItFoundAndSaysSo) {
  auto db = store::Db::open(dir_->path(), false);
  // Both bounds are below the 12,001 sites, so each search stops early, marks itself truncated and
  // returns what it had found.
  for (std::uint64_t steps : {std::uint64_t{50}, std::uint64_t{5000}}) {
    usage::Search search(db, dir_->path(), {.steps = steps});
    auto sites = search.sites("ping");
    EXPECT_TRUE(search.truncated());
    EXPECT_FALSE(sites.empty());
    EXPECT_LT(sites.size(), steps);
    // The same bound over the same tree gives the same answer.
    usage::Search again(db, dir_->path(), {.steps = steps});
    EXPECT_EQ(again.sites("ping").size(), sites.size());
  }
  // Without a step bound every site is found: the 12,000 calls and the import.
  usage::Search whole(db, dir_->path());
  EXPECT_EQ(whole.sites("ping").size(), static_cast<size_t>(kCalls + 1));
  EXPECT_FALSE(whole.truncated());
}

TEST_F(ManyCalls, ASearchStopsWhenItsAnswerIsNoLongerWanted) {
  auto db = store::Db::open(dir_->path(), false);
  int asked = 0;
  // The stop callback returns false the first time it is asked and true the second.
  usage::Search search(db, dir_->path(), {.stop = [&asked] { return ++asked > 1; }});
  // A stop makes sites throw Abandoned rather than return a partial list. asked is 2: the search
  // went on after the first check and stopped at the second.
  EXPECT_THROW(search.sites("ping"), usage::Abandoned);
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace talmeq_ostrel::tools
