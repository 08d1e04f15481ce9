/*
 * Tests the quality score arithmetic and the quality scan as a whole, using two FakeDiscovery
 * objects: one answers the index queries and the other the hotspot queries, which the scan asks
 * from another thread. The scan tests check the returned summary, the report written under the
 * temporary data folder, and the exact queries and arguments each fake received. The failure tests
 * show that failed queries count as empty lists, while answers of the wrong shape raise TypeError
 * before the report folder is created.
 */
#include <gtest/gtest.h>

#include "fakes/fake_discovery.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/core/ostrel_scans.hpp"
#include "support/scan_reports.hpp"
#include "support/test_support.hpp"

namespace plovet::core::ostrel_scans {
namespace {

using plovet::testing::FakeDiscovery;
using plovet::testing::json;
using plovet::testing::keys_of;
using plovet::testing::read_report;
using plovet::testing::TempDir;

// Builds n objects {key: i} for i from 0 to n - 1, so each item's position can be read back from
// its member.
Value numbered(int n, const char* key) {
  Value items = Value::array();
  for (int i = 0; i < n; ++i) items.push_back({{key, i}});
  return items;
}

TEST(CalculateQualityScore, ScoresAndGrades) {
  struct Case {
    std::int64_t cycles;
    std::int64_t dead_code;
    std::int64_t score;
    const char* grade;
  };
  // The score is 100 - 10 * min(cycles, 3) - min(floor(dead / 10), 20). For example, {3, 79} gives
  // 100 - 30 - 7 = 63 (D); {25, 1000} reaches both caps and the floor of 50; {1, 9} gives 90 (A)
  // while {1, 10} gives 89 (B); and -11 floors to -2 tens, giving 102.
  const Case cases[] = {
      {0, 0, 100, "A"},
      {1, 9, 90, "A"},
      {1, 10, 89, "B"},
      {2, 5, 80, "B"},
      {5, 0, 70, "C"},
      {3, 79, 63, "D"},
      {3, 200, 50, "F"},
      {25, 1000, 50, "F"},
      {0, 119, 89, "B"},
      // The tens of dead code are rounded down, not toward zero.
      {0, -5, 101, "A"},
      {0, -10, 101, "A"},
      {0, -11, 102, "A"},
  };
  for (const auto& c : cases) {
    const Value score = _calculate_quality_score(c.cycles, c.dead_code);
    EXPECT_EQ(score.dump(),
              Value({{"score", c.score},
                     {"grade", c.grade},
                     {"issues", {{"circular_dependencies", c.cycles}, {"dead_code", c.dead_code}}}})
                  .dump())
        << c.cycles << " cycles, " << c.dead_code << " dead";
  }
  // A whole number in the report, never "90.0".
  EXPECT_EQ(_calculate_quality_score(1, 9)["score"].dump(), "90");
}

TEST(QualityScan, CountsEverythingFetchedAndListsTheFirstItems) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  d.answer("find_circular_dependencies",
           FakeDiscovery::ok({{"cycles", numbered(25, "cycle")}, {"level", "component"}}));
  Value dead = numbered(120, "name");
  // The first item has its members in another order and one extra member; the report keeps only
  // name, file, fqn and kind, in that order.
  dead[0] = json(R"({"kind": "function", "extra": 1, "fqn": "a.f", "file": "a.py", "name": "f"})");
  d.answer("get_dead_code", FakeDiscovery::paged("symbols", dead));
  FakeDiscovery history;  // asked on a thread of its own
  // Each answer is matched by its group_by argument, so file and component hotspots get lists of
  // different lengths (35 and 22).
  history.answer("get_hotspots", {{"group_by", "file"}},
                 FakeDiscovery::paged("hotspots", numbered(35, "file")));
  history.answer("get_hotspots", {{"group_by", "component"}},
                 FakeDiscovery::paged("hotspots", numbered(22, "component")));

  const Value result = _quality_scan_with(d, history, tmp / "data");

  const Value expected_score = _calculate_quality_score(25, 120);
  // 25 cycles are capped at 3 × 10 = 30, and 120 dead symbols give 12 tens, for a score of 58.
  EXPECT_EQ(expected_score["score"], 100 - 30 - 12);
  // "hotspots" in the result counts all 35 file hotspots fetched, not only the 30 kept in the
  // report.
  EXPECT_EQ(result.dump(), Value({{"success", true},
                                  {"circular_dependencies", 25},
                                  {"dead_code_symbols", 120},
                                  {"hotspots", 35},
                                  {"quality_score", expected_score},
                                  {"output", (tmp / "data/quality-gates.json").string()}})
                               .dump());
  const Value report = read_report(tmp / "data", QUALITY_REPORT);
  EXPECT_EQ(keys_of(report), (std::vector<std::string>{"circular_dependencies", "dead_code",
                                                       "hotspots", "quality_score"}));
  EXPECT_EQ(report["circular_dependencies"]["count"], 25);
  // The report's lists are cut to their first 20 cycles, 50 symbols, 30 files and 20 components,
  // while each "count" keeps the full number.
  EXPECT_EQ(report["circular_dependencies"]["cycles"], numbered(20, "cycle"));
  EXPECT_EQ(report["dead_code"]["count"], 120);
  ASSERT_EQ(report["dead_code"]["symbols"].size(), 50u);
  EXPECT_EQ(report["dead_code"]["symbols"][0].dump(),
            R"({"name":"f","file":"a.py","fqn":"a.f","kind":"function"})");
  // Members that an item lacks are written as null, so every picked symbol has the same four
  // members.
  EXPECT_EQ(report["dead_code"]["symbols"][1].dump(),
            R"({"name":1,"file":null,"fqn":null,"kind":null})");
  EXPECT_EQ(report["hotspots"]["files"].size(), 30u);
  EXPECT_EQ(report["hotspots"]["components"].size(), 20u);
  EXPECT_EQ(report["hotspots"]["components"][19].dump(), R"({"component":19})");
  EXPECT_EQ(report["quality_score"], expected_score);

  // The index fake gets only the availability check, the cycle query and the dead-code query, in
  // that order; hotspots are never asked of it.
  EXPECT_EQ(d.methods(), (std::vector<std::string>{"check_availability",
                                                   "find_circular_dependencies", "get_dead_code"}));
  EXPECT_EQ(d.calls[1].args.dump(), R"({"level":"component"})");
  EXPECT_EQ(d.calls[2].args.dump(), R"({"component":null,"limit":100})");
  ASSERT_EQ(history.methods(), (std::vector<std::string>{"get_hotspots", "get_hotspots"}));
  // File hotspots are asked before component hotspots, both over the last 30 days.
  EXPECT_EQ(history.calls[0].args.dump(), R"({"since":"30d","group_by":"file","limit":30})");
  EXPECT_EQ(history.calls[1].args.dump(), R"({"since":"30d","group_by":"component","limit":20})");
}

TEST(QualityScan, FailedQueriesGiveEmptyListsAndNoPenalty) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  // An answer without "cycles" counts as zero cycles, an unanswered dead-code query as zero
  // symbols, and the one failed answer serves both hotspot queries, so the score stays at 100.
  d.answer("find_circular_dependencies", FakeDiscovery::ok(Value::object()));  // no "cycles"
  FakeDiscovery history;
  history.answer("get_hotspots", FakeDiscovery::fail("not a git repository"));
  const Value result = _quality_scan_with(d, history, tmp / "data");
  EXPECT_EQ(result["success"], true);
  EXPECT_EQ(result["hotspots"], 0);
  EXPECT_EQ(result["quality_score"]["score"], 100);
  EXPECT_EQ(read_report(tmp / "data", QUALITY_REPORT).dump(),
            json(R"({"circular_dependencies": {"count": 0, "cycles": []},
                     "dead_code": {"count": 0, "symbols": []},
                     "hotspots": {"files": [], "components": []},
                     "quality_score": {"score": 100, "grade": "A",
                                       "issues": {"circular_dependencies": 0, "dead_code": 0}}})")
                .dump());
}

TEST(QualityScan, AnswersOfTheWrongShapeEndTheScan) {
  // Cycles given as an object, or a whole answer that is an array, raise TypeError before anything
  // is written, so no data folder appears.
  for (const char* cycles : {R"({"cycles": {"a": 1}})", R"(["a"])"}) {
    TempDir tmp;
    FakeDiscovery d;
    d.answer("check_availability", FakeDiscovery::ready());
    d.answer("find_circular_dependencies", FakeDiscovery::ok(json(cycles)));
    FakeDiscovery history;
    EXPECT_THROW(_quality_scan_with(d, history, tmp / "data"), plovet::base::TypeError) << cycles;
    EXPECT_FALSE(fs::exists(tmp / "data"));
  }
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  // A dead-code item that is a string rather than an object cannot have members picked from it, so
  // the scan raises TypeError.
  d.answer("get_dead_code", FakeDiscovery::paged("symbols", json(R"(["f"])")));
  FakeDiscovery history;
  EXPECT_THROW(_quality_scan_with(d, history, tmp / "data"), plovet::base::TypeError);
  // A hotspots answer of the wrong shape, from the other thread, ends the scan as well.
  FakeDiscovery ready;
  ready.answer("check_availability", FakeDiscovery::ready());
  FakeDiscovery odd_history;
  odd_history.answer("get_hotspots", FakeDiscovery::ok({{"hotspots", "many"}}));
  // The exception raised on the hotspot thread reaches the caller through the future's get.
  EXPECT_THROW(_quality_scan_with(ready, odd_history, tmp / "data"), plovet::base::TypeError);
  EXPECT_FALSE(fs::exists(tmp / "data"));
}

}  // namespace
}  // namespace plovet::core::ostrel_scans
