/*
 * Checks how configuration globs become report keys and how the configuration scan files what a
 * FakeDiscovery returns. It covers grouping by key, the twenty-reference cap, the exact arguments
 * of each query, and the report left when every query fails or a record is malformed. The scan
 * tests register canned answers, run `_config_scan_with`, then compare its summary with the report
 * read back from the data folder.
 */
#include <gtest/gtest.h>

#include "fakes/fake_discovery.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/core/ostrel_scans.hpp"
#include "support/scan_reports.hpp"
#include "support/test_support.hpp"

namespace plovet::core::ostrel_scans {
namespace {

using plovet::testing::CwdGuard;
using plovet::testing::FakeDiscovery;
using plovet::testing::json;
using plovet::testing::keys_of;
using plovet::testing::read_report;
using plovet::testing::TempDir;

TEST(ConfigPatternKey, DropsTheRecursiveParts) {
  const std::pair<const char*, const char*> cases[] = {
      {"**/*.json", "*.json"},    {"**/*.env*", "*.env*"},
      {"**/config/**", "config"}, {"**/settings/**", "settings"},
      {"src/**/*.c", "src/*.c"},  {"lib/**", "lib"},
      {"plain", "plain"},
  };
  for (const auto& [glob, key] : cases) EXPECT_EQ(_config_pattern_key(glob), key) << glob;
  std::vector<std::string> keys;
  for (std::string_view glob : CONFIG_PATTERNS) keys.push_back(_config_pattern_key(glob));
  // The ten table globs give these keys in table order.
  EXPECT_EQ(keys, (std::vector<std::string>{"*.json", "*.yaml", "*.yml", "*.toml", "*.env*",
                                            "*.ini", "*.cfg", "*.config", "config", "settings"}));
}

TEST(ConfigScan, GroupsTheListedFilesByPatternKeyAndKeepsTwentyReferences) {
  TempDir tmp;
  // The data folder is passed as the relative "data", so the summary's output path stays relative
  // and the report lands in the temporary folder.
  CwdGuard cwd(tmp.path());
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  // An answer with no files member counts as an empty listing for every glob without its own
  // answer.
  d.answer("list_files", FakeDiscovery::ok(Value::object()));  // no "files" member
  d.answer("list_files", {{"pattern", "**/*.json"}}, FakeDiscovery::paged("files", json(R"([
      {"path": "package.json", "language": "json", "size": 10},
      {"path": "config/app.json", "language": "json"}])")));
  d.answer("list_files", {{"pattern", "**/*.yaml"}}, FakeDiscovery::fail("boom"));
  d.answer("list_files", {{"pattern", "**/*.yml"}}, FakeDiscovery::paged("files", Value::array()));
  d.answer("list_files", {{"pattern", "**/config/**"}}, FakeDiscovery::paged("files", json(R"([
      {"path": "config/app.json", "language": "json"}, {"language": "text"}])")));
  Value matches = Value::array();
  // Of these 25 matches, only m0 to m19 are kept.
  for (int i = 0; i < 25; ++i) matches.push_back({{"file", "m" + std::to_string(i)}, {"line", i}});
  d.answer("search_code", FakeDiscovery::paged("matches", matches));

  const Value result = _config_scan_with(d, "data");

  // Only *.json and config found files, since the yaml listing fails and the yml one is empty:
  // that makes 2 categories. config/app.json is listed under both, making 2 + 2 = 4 files.
  EXPECT_EQ(result.dump(), json(R"({"success": true, "config_files_found": 4, "categories": 2,
                                    "output": "data/config-analysis.json"})")
                               .dump());
  const Value report = read_report(tmp / "data", CONFIG_REPORT);
  EXPECT_EQ(report["config_files"].dump(), json(R"({
      "*.json": [{"path": "package.json", "language": "json"},
                 {"path": "config/app.json", "language": "json"}],
      "config": [{"path": "config/app.json", "language": "json"},
                 {"path": null, "language": "text"}]})")
                                               .dump());
  EXPECT_EQ(report["total_files"], 4);
  ASSERT_EQ(report["config_references"].size(), 20u);
  EXPECT_EQ(report["config_references"][19].dump(), R"({"file":"m19","line":19})");
  EXPECT_EQ(report["patterns_searched"], Value(CONFIG_PATTERNS));
  // The report has exactly these four members, in this order.
  EXPECT_EQ(keys_of(report), (std::vector<std::string>{"config_files", "total_files",
                                                       "config_references", "patterns_searched"}));

  // The queries: availability, the ten listings in table order, then the one code search.
  ASSERT_EQ(d.calls.size(), 12u);
  for (std::size_t i = 0; i < CONFIG_PATTERNS.size(); ++i) {
    // calls[0] is the availability check, so listing i is call i + 1, with null path and
    // component, stats on, and a limit of 100.
    EXPECT_EQ(d.calls[i + 1].args.dump(), Value({{"pattern", CONFIG_PATTERNS[i]},
                                                 {"path", nullptr},
                                                 {"component", nullptr},
                                                 {"include_stats", true},
                                                 {"limit", 100}})
                                              .dump());
  }
  EXPECT_EQ(d.calls[11].args.dump(), json(R"({"query": "config|settings|configuration",
      "is_regex": true, "file_pattern": null, "source_only": true, "limit": 50})")
                                         .dump());
}

// Only availability is answered, so all ten listings and the code search fail. The report still
// has every member, empty, plus the full glob list.
TEST(ConfigScan, EverythingFailingStillWritesAnEmptyReport) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  const Value result = _config_scan_with(d, tmp / "data");
  EXPECT_EQ(result["config_files_found"], 0);
  EXPECT_EQ(result["categories"], 0);
  EXPECT_EQ(read_report(tmp / "data", CONFIG_REPORT).dump(),
            Value({{"config_files", Value::object()},
                   {"total_files", 0},
                   {"config_references", Value::array()},
                   {"patterns_searched", CONFIG_PATTERNS}})
                .dump());
}

TEST(ConfigScan, AFileRecordThatIsNotAnObjectEndsTheScan) {
  TempDir tmp;
  FakeDiscovery d;
  d.answer("check_availability", FakeDiscovery::ready());
  d.answer("list_files", FakeDiscovery::paged("files", json(R"(["a.json"])")));
  // The string record throws TypeError, and no data folder exists afterwards, so nothing was
  // written.
  EXPECT_THROW(_config_scan_with(d, tmp / "data"), plovet::base::TypeError);
  EXPECT_FALSE(fs::exists(tmp / "data"));
}

}  // namespace
}  // namespace plovet::core::ostrel_scans
