// The daemon's answers while and after its index changes under it: a running daemon started
// through the built executable, asked with the system's own client.

#include <gtest/gtest.h>

#include "plovet/core/toolwire.hpp"
#include "support/ostrel_fixture.hpp"

namespace talmeq_ostrel {
namespace {

namespace fs = std::filesystem;
namespace wire = plovet::core::toolwire;
using namespace std::chrono_literals;
using plovet::base::Value;
using plovet::testing::TempDir;

// Asks `query` until `done` holds for the answer (a minute at most); the last answer.
template <typename Done>
Value ask_until(wire::Toolwire& client, const std::string& tool, const Value& args, Done done) {
  Value answer;
  for (int i = 0; i < 600; ++i) {
    answer = client.call_tool(tool, args);
    if (done(answer)) break;
    std::this_thread::sleep_for(100ms);
  }
  return answer;
}

TEST(DaemonRefresh, AnswersFromANewIndexOnceTheOldOneWasRemoved) {
  TempDir dir;
  plovet::testing::make_ostrel_fixture(dir.path());
  plovet::testing::RunningDaemon daemon(dir.path());
  wire::Toolwire client(dir.path());
  const Value query = {{"query", "brand_new_function"}};
  EXPECT_EQ(client.call_tool("search_symbols", query)["total_count"], 0);

  // The index folder goes away under the daemon, and a file with a new function comes.
  fs::remove_all(dir / ".talmeq-ostrel");
  plovet::testing::write_file(dir / "src/app/fresh.py", "def brand_new_function():\n    pass\n");
  Value found = ask_until(client, "search_symbols", query,
                          [](const Value& a) { return a["total_count"] == 1; });
  EXPECT_EQ(found["total_count"], 1) << found.dump();
  Value status = client.call_tool("index_status");
  EXPECT_EQ(status["status"], "ready");
  EXPECT_EQ(status["files_indexed"], plovet::testing::ostrel_fixture_files().size() + 1);
}

}  // namespace
}  // namespace talmeq_ostrel
