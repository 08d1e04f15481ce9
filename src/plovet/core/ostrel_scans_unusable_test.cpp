// The scans that return ScanFailure on an index that cannot be used: no other query, nothing
// written, an earlier report left as it was.

#include <functional>

#include <gtest/gtest.h>

#include "fakes/fake_discovery.hpp"
#include "plovet/core/ostrel_scans.hpp"
#include "support/test_support.hpp"

namespace plovet::core::ostrel_scans {
namespace {

using plovet::testing::FakeDiscovery;
using plovet::testing::read_file;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// Pairs the report file a scan writes with a call that runs that scan on a given discovery and
// data folder.
struct Scan {
  const char* report;
  std::function<Value(FakeDiscovery&, const fs::path&)> run;
};

// The two category scans share one report name, so both are checked against
// category-patterns.json.
const Scan kScans[] = {
    {"category-patterns.json",
     [](FakeDiscovery& d, const fs::path& dir) { return _category_scan_with(d, dir); }},
    {"category-patterns.json",
     [](FakeDiscovery& d, const fs::path& dir) { return _category_patterns_scan_with(d, dir); }},
    {"config-analysis.json",
     [](FakeDiscovery& d, const fs::path& dir) { return _config_scan_with(d, dir); }},
    {"test-audit.json",
     [](FakeDiscovery& d, const fs::path& dir) { return _run_test_scan_with(d, dir); }},
    {"quality-gates.json",
     [](FakeDiscovery& d, const fs::path& dir) {
       // The quality scan also takes a history discovery; it must get no calls at all when the
       // index cannot be used.
       FakeDiscovery history;
       Value result = _quality_scan_with(d, history, dir);
       EXPECT_TRUE(history.calls.empty());
       return result;
     }},
};

TEST(UnusableIndex, EveryScanReturnsANewScanFailureAndWritesNothing) {
  // Both index states that count as unusable: unavailable, and available but not ready.
  for (const Value& availability : {FakeDiscovery::unavailable(), FakeDiscovery::ready(false)}) {
    for (const Scan& scan : kScans) {
      TempDir tmp;
      FakeDiscovery d;
      d.answer("check_availability", availability);
      // On the first run the scan must return a ScanFailure, ask nothing after check_availability,
      // and leave the data folder uncreated.
      Value first = scan.run(d, tmp / "data");
      EXPECT_EQ(first.dump(), ScanFailure().dump()) << scan.report;
      EXPECT_EQ(d.methods(), std::vector<std::string>{"check_availability"}) << scan.report;
      EXPECT_FALSE(fs::exists(tmp / "data")) << scan.report;

      // Changing the first result and then comparing the second run with a fresh ScanFailure()
      // shows that each call returns its own value and does not hand back a shared one.
      first["error"] = "changed";
      // A report that already exists must survive the failed scan unchanged.
      write_file(tmp / "data" / scan.report, "earlier");
      EXPECT_EQ(scan.run(d, tmp / "data").dump(), ScanFailure().dump()) << scan.report;
      EXPECT_EQ(read_file(tmp / "data" / scan.report), "earlier") << scan.report;
    }
  }
}

}  // namespace
}  // namespace plovet::core::ostrel_scans
