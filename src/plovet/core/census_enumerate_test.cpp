/*
 * Drives enumerate_index end to end against a FakeDaemon that answers on the socket endpoint
 * derived from a temporary repository folder. The fixture scripts the daemon's three tools,
 * index_status, list_files and search_symbols, and then reads back the requests it received, so
 * each test checks the returned record together with the exact traffic and log lines. Failures
 * fall into four groups: a missing or unready daemon gives the not-running record, a tool error
 * gives an unlogged failure record, any other error mid-run gives a logged "Unexpected error"
 * record, and errors before the run begins reach the caller as exceptions.
 */
#include <gtest/gtest.h>

#include <map>

#include "fakes/fake_daemon.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/base/log_capture.hpp"
#include "plovet/core/census.hpp"
#include "plovet/core/toolwire.hpp"
#include "plovet/core/toolwire_endpoint.hpp"
#include "support/test_support.hpp"

namespace plovet::core::census {
namespace {

using plovet::testing::Action;
using plovet::testing::EnvGuard;
using plovet::testing::FakeDaemon;
using plovet::testing::ReceivedRequest;
using plovet::testing::TempDir;

// The files=3 and symbols=7 of this status only reach the first log line.
// RequestSequenceAndLogLines enumerates 450 files against it, so these counts are never compared
// with what the run finds.
const Value kReadyStatus = {
    {"status", "ready"}, {"health", "healthy"}, {"files_indexed", 3}, {"symbols_indexed", 7}};

// A repository folder and, when started, a fake daemon at the endpoint that the enumeration's
// own client derives for that folder.
class CensusEnumerateTest : public ::testing::Test {
 protected:
  // Must run before daemon() or serve_index, which dereference daemon_. Using daemon_endpoint for
  // the same root places the fake where the client built inside enumerate_index connects.
  void start_daemon() {
    daemon_ = std::make_unique<FakeDaemon>(FakeDaemon::Transport::unix_socket,
                                           toolwire::daemon_endpoint(root_.path()));
  }
  FakeDaemon& daemon() { return *daemon_; }

  // Scripts a whole index: its status, its files, and its symbols by kind (each search answers
  // the symbols of the kind it asks for, page by page).
  void serve_index(const Value& status, const Value& files,
                   std::map<std::string, Value> symbols_by_kind) {
    daemon().on_tool("index_status", FakeDaemon::answer(status));
    daemon().on_tool("list_files", FakeDaemon::pages("files", files));
    // The map is captured by value, so the handler keeps its own copy after serve_index returns. A
    // kind missing from the map, such as "interface" in most tests, is served an empty list, and
    // pages() then answers the page that the request asks for.
    daemon().on_tool("search_symbols", [symbols_by_kind](const ReceivedRequest& request) {
      auto it = symbols_by_kind.find(request.arguments.value("kind", ""));
      const Value items = it == symbols_by_kind.end() ? Value::array() : it->second;
      return FakeDaemon::pages("symbols", items)(request);
    });
  }

  std::vector<std::string> tools() const {
    std::vector<std::string> names;
    for (const auto& request : daemon_->requests()) names.push_back(request.tool);
    return names;
  }

  TempDir root_;
  EnvGuard user_{"USER", "census-test"};
  std::unique_ptr<FakeDaemon> daemon_;
};

// Builds n records named stem0 to stem(n-1), each with an fqn of "pkg." plus its name unless
// with_fqn is false. numbered("AbcService", 2) gives AbcService0 with pkg.AbcService0 and
// AbcService1 with pkg.AbcService1, so every fqn is distinct.
Value numbered(const std::string& stem, int n, bool with_fqn = true) {
  Value items = Value::array();
  for (int i = 0; i < n; ++i) {
    Value item = {{"name", stem + std::to_string(i)}};
    if (with_fqn) item["fqn"] = "pkg." + stem + std::to_string(i);
    items.push_back(item);
  }
  return items;
}

TEST_F(CensusEnumerateTest, NoDaemonGivesTheNotRunningRecord) {
  const Value result = enumerate_index(root_.path());
  EXPECT_EQ(result.dump(), R"({"success":false,"error":"talmeq-ostrel daemon not running. )"
                           R"(Start with: talmeq-ostrel daemon start"})");
}

// A status reply without a "status" member is treated like no daemon at all: the run stops after
// the first index_status request.
TEST_F(CensusEnumerateTest, StatusWithoutStatusMemberMeansNotRunningAndNothingMoreIsAsked) {
  start_daemon();
  serve_index(Value{{"health", "ok"}}, Value::array(), {});
  const Value result = enumerate_index(root_.path());
  EXPECT_EQ(result, Value({{"success", false}, {"error", DAEMON_NOT_RUNNING_ERROR}}));
  EXPECT_EQ(tools(), std::vector<std::string>{"index_status"});
}

// With no files and no symbols every count is zero and the primary language is "unknown".
// test_patterns falls back to the fixed five-pattern list, and index_health is null because the
// scripted status has no "health" member.
TEST_F(CensusEnumerateTest, EmptyIndexSucceedsWithZeroCounts) {
  start_daemon();
  serve_index(Value{{"status", "empty"}}, Value::array(), {});
  const Value result = enumerate_index(root_.path());
  EXPECT_EQ(result.dump(),
            R"({"success":true,"file_patterns":{"extensions":[],"source_only":[],)"
            R"("languages":{"primary":"unknown","detected":[],"distribution":{}},)"
            R"("test_patterns":["test_*.py","*_test.py","tests.py","*.test.ts","*.spec.ts"],)"
            R"("test_file_count":0},"component_patterns":{"suffixes":[],"prefixes":[],)"
            R"("suffix_counts":{},"prefix_counts":{},"total_analyzed":0},)"
            R"("stats":{"total_files":0,"symbols_searched":0,"unique_symbols":0,)"
            R"("extension_count":0,"language_count":0,"index_status":"empty",)"
            R"("index_health":null}})");
}

TEST_F(CensusEnumerateTest, RequestSequenceAndLogLines) {
  start_daemon();
  Value files = Value::array();
  // i % 3 is zero for i = 0, 3, ..., 447, so 150 paths end in .go and the other 300 end in .py,
  // which gives the distribution checked below.
  for (int i = 0; i < 450; ++i)
    files.push_back({{"path", "src/f" + std::to_string(i) + (i % 3 ? ".py" : ".go")}});
  serve_index(kReadyStatus, files,
              {{"class", numbered("AbcService", 150)}, {"type", numbered("DefRepository", 1)}});
  base::LogCapture capture("plovet.core.census", spdlog::level::debug);

  const Value result = enumerate_index(root_.path());

  ASSERT_EQ(result["success"], true) << result.dump();
  // Two status requests, file pages by the page size, then one complete search per kind.
  std::vector<std::string> sent;
  for (const auto& request : daemon().requests())
    sent.push_back(request.tool + " " + request.arguments.dump());
  // 450 files at a limit of 200 take offsets 0, 200 and 400, and the last page holds 50. The 150
  // classes take offsets 0 and 100, while interface (0 symbols) and type (1 symbol) each need one
  // request. Each page shorter than its limit is the last one asked for in its sequence.
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "index_status {}",
                      "index_status {}",
                      R"(list_files {"limit":200,"offset":0,"include_stats":true})",
                      R"(list_files {"limit":200,"offset":200,"include_stats":true})",
                      R"(list_files {"limit":200,"offset":400,"include_stats":true})",
                      R"(search_symbols {"query":"%","limit":100,"offset":0,"kind":"class"})",
                      R"(search_symbols {"query":"%","limit":100,"offset":100,"kind":"class"})",
                      R"(search_symbols {"query":"%","limit":100,"offset":0,"kind":"interface"})",
                      R"(search_symbols {"query":"%","limit":100,"offset":0,"kind":"type"})",
                  }));
  EXPECT_EQ(result["stats"].dump(),
            R"({"total_files":450,"symbols_searched":151,"unique_symbols":151,)"
            R"("extension_count":2,"language_count":2,"index_status":"ready",)"
            R"("index_health":"healthy"})");
  EXPECT_EQ(result["file_patterns"]["languages"]["distribution"].dump(),
            R"({"python":300,"go":150})");
  EXPECT_EQ(result["component_patterns"]["total_analyzed"], 151);

  std::vector<std::string> lines;
  for (const auto& record : capture.records())
    lines.push_back(std::string(spdlog::level::to_string_view(record.level).data()) + " " +
                    record.message);
  // symbols_searched is 150 + 0 + 1 = 151. The per-kind lines are at debug level, and they show up
  // only because the capture was opened at debug.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "info Index status: ready, files=3, symbols=7",
                       "info Enumerating all files...",
                       "info Enumerated 450 files",
                       "info Fetching all type symbols for pattern discovery...",
                       "debug Kind class: found 150 symbols",
                       "debug Kind interface: found 0 symbols",
                       "debug Kind type: found 1 symbols",
                       "info Found 151 total type symbols",
                   }));
}

TEST_F(CensusEnumerateTest, UniqueSymbolsCountDistinctFqnsAndFilesWithoutPathCount) {
  start_daemon();
  const Value classes = Value::array({
      Value{{"name", "UserService"}, {"fqn", "app.UserService"}},
      Value{{"name", "OrderService"}},
      Value{{"name", "PlainThing"}, {"fqn", nullptr}},
  });
  const Value interfaces = Value::array({
      Value{{"name", "UserService"}, {"fqn", "app.UserService"}},  // found by two searches
      Value{{"name", "EmptyFqn"}, {"fqn", ""}},                    // same as a missing fqn
  });
  // Only a.py has a usable path. The other two records still count toward total_files (3) but add
  // no extension, so extension_count is 1.
  const Value files =
      Value::array({Value{{"path", "a.py"}}, Value{{"size", 3}}, Value{{"path", nullptr}}});
  serve_index(Value{{"status", "ready"}}, files, {{"class", classes}, {"interface", interfaces}});

  const Value result = enumerate_index(root_.path());

  ASSERT_EQ(result["success"], true) << result.dump();
  EXPECT_EQ(result["stats"]["total_files"], 3);
  EXPECT_EQ(result["stats"]["extension_count"], 1);
  EXPECT_EQ(result["stats"]["symbols_searched"], 5);
  EXPECT_EQ(result["stats"]["unique_symbols"], 3);  // "app.UserService", "" and null
  EXPECT_EQ(result["stats"]["index_health"], nullptr);
  // Service ends UserService, which both searches return, and OrderService, so it reaches two
  // occurrences. Thing and Fqn occur once each and are not listed.
  EXPECT_EQ(result["component_patterns"]["suffixes"], Value::array({"Service"}));
}

TEST_F(CensusEnumerateTest, ClientErrorMidRunIsAFailureRecordWithoutLog) {
  start_daemon();
  serve_index(kReadyStatus, Value::array(), {{"class", numbered("AbcService", 3)}});
  daemon().on_tool("search_symbols", [](const ReceivedRequest& request) {
    if (request.arguments.value("kind", "") == "interface")
      return Action::tool_error("index is locked", request.json.value("id", Value()));
    return FakeDaemon::pages("symbols", numbered("AbcService", 3))(request);
  });
  base::LogCapture capture("plovet.core.census", spdlog::level::err);

  const Value result = enumerate_index(root_.path());

  const std::string error = "MCP error during enumeration: Tool error: index is locked";
  EXPECT_EQ(result, Value({{"success", false}, {"error", error}}));
  EXPECT_TRUE(capture.records().empty());
  // The five requests are two status checks, one list_files page for the empty file list, the
  // class search and the failing interface search.
  EXPECT_EQ(tools().back(), "search_symbols");
  EXPECT_EQ(tools().size(), 5u);  // no search of kind "type" after the failure
}

struct UnexpectedCase {
  std::string label;
  std::function<void(FakeDaemon&)> script;
  std::string error;
};

TEST_F(CensusEnumerateTest, OtherErrorsMidRunAreLoggedAndReported) {
  const UnexpectedCase cases[] = {
      {"a file record of the wrong shape",
       [](FakeDaemon& d) {
         d.on_tool("list_files", FakeDaemon::pages("files", Value::array({Value{{"path", 7}}})));
       },
       "Unexpected error: file record member \"path\" is not text"},
      {"an index status that is not an object",
       [](FakeDaemon& d) {
         // The pushed answers serve the two index_status requests in order. The first passes the
         // daemon check, and the second, an array, is the reply that fails mid-run.
         d.push(Action::tool_answer(kReadyStatus));
         d.push(Action::tool_answer(Value::array({"ready"})));
       },
       "Unexpected error: index status is not an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    start_daemon();
    serve_index(kReadyStatus, Value::array(), {});
    c.script(daemon());
    base::LogCapture capture("plovet.core.census", spdlog::level::err);

    const Value result = enumerate_index(root_.path());

    EXPECT_EQ(result, Value({{"success", false}, {"error", c.error}}));
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, spdlog::level::err);
    EXPECT_EQ(records[0].message.rfind("Unexpected error during enumeration\n", 0), 0u)
        << records[0].message;
    // Destroying the daemon here ensures the old one is gone before the next is built on the same
    // endpoint. In start_daemon, make_unique constructs the new daemon before the assignment frees
    // the old one.
    daemon_.reset();
  }
}

TEST_F(CensusEnumerateTest, ReplyThatIsNotJsonMidRunIsUnexpected) {
  start_daemon();
  serve_index(kReadyStatus, Value::array(), {});
  daemon().on_tool("list_files", Action::frame("not json"));
  base::LogCapture capture("plovet.core.census", spdlog::level::err);

  const Value result = enumerate_index(root_.path());

  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["error"].get<std::string>().rfind("Unexpected error: ", 0), 0u) << result;
  EXPECT_EQ(capture.records().size(), 1u);
}

TEST_F(CensusEnumerateTest, PlainErrorOfTheDaemonCheckPassesToTheCaller) {
  start_daemon();
  // This non-JSON frame answers the very first request, the daemon check. Its error must escape
  // enumerate_index as some std::exception other than ToolwireError: a ToolwireError is caught
  // first and fails the test.
  daemon().push(Action::frame("not json"));
  try {
    enumerate_index(root_.path());
    FAIL() << "no error";
  } catch (const toolwire::ToolwireError& e) {
    FAIL() << "a client error: " << e.what();
  } catch (const std::exception&) {
  }
  EXPECT_EQ(daemon().requests().size(), 1u);
}

TEST_F(CensusEnumerateTest, ErrorBuildingTheClientPassesToTheCaller) {
  // root/loop is a symbolic link to itself, so resolving any path through it fails. The
  // base::OSError comes from building the client and reaches the caller unchanged.
  std::filesystem::create_symlink("loop", root_ / "loop");
  EXPECT_THROW(enumerate_index(root_ / "loop" / "b"), base::OSError);
}

}  // namespace
}  // namespace plovet::core::census
