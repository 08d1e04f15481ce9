// The discovery object: construction and modes, the availability check on both transports, the
// daemon route, and the dispatchers' fall-back to the command line. The command line is the fake
// talmeq-ostrel, the daemon the fake daemon.

#include "plovet/core/ostrel_discovery.hpp"

#include <sstream>

#include <gtest/gtest.h>

#include "fakes/cli/fake_cli.hpp"
#include "fakes/fake_daemon.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/log_capture.hpp"
#include "support/discovery_fixture.hpp"
#include "support/test_support.hpp"

namespace plovet::core::ostrel_discovery {
namespace {

using plovet::base::LogCapture;
using plovet::base::LogRecord;
using plovet::testing::Action;
using plovet::testing::client_at;
using plovet::testing::CwdGuard;
using plovet::testing::failing_client;
using plovet::testing::FakeCli;
using plovet::testing::FakeDaemon;
using plovet::testing::TempDir;
using Json = FakeCli::Json;
namespace fs = std::filesystem;

// The logger name the captures listen on. messages() turns its records into plain texts for exact
// comparison.
constexpr const char* kLogger = "plovet.core.ostrel_discovery";

// Keeps only the message texts, in recorded order, so a test can compare the whole log with one
// vector literal.
std::vector<std::string> messages(const LogCapture& capture) {
  std::vector<std::string> texts;
  for (const LogRecord& record : capture.records()) texts.push_back(record.message);
  return texts;
}

// ---------------------------------------------------------------------------------------------
// Construction and modes
// ---------------------------------------------------------------------------------------------

TEST(DiscoveryObject, DefaultsToTheCurrentDirectoryTheDefaultTimeoutAndTheCommandLine) {
  TempDir dir;
  // Makes the temporary directory the working directory, so the default-constructed object's
  // project path can be compared with it.
  CwdGuard cwd(dir.path());
  OstrelDiscovery discovery;
  EXPECT_EQ(discovery.project_path, dir.path());
  EXPECT_EQ(discovery.timeout, 60);
  EXPECT_EQ(discovery.mode, "cli");
  EXPECT_EQ(discovery.effective_mode(), "cli");
  // to_string quotes the path and the mode but not the timeout, in the form shown.
  EXPECT_EQ(discovery.to_string(),
            "OstrelDiscovery(project_path='" + dir.path().string() + "', timeout=60, mode='cli')");
}

TEST(DiscoveryObject, KeepsTheProjectPathAsGiven) {
  // The path is not normalised: ".." segments stay, and an empty path stays empty rather than
  // becoming the working directory.
  EXPECT_EQ(OstrelDiscovery(fs::path("some/../rel")).project_path, fs::path("some/../rel"));
  EXPECT_EQ(OstrelDiscovery(fs::path("")).project_path, fs::path(""));
}

TEST(DiscoveryObject, AnInvalidModeWarnsAndBecomesTheCommandLine) {
  // Each row gives a requested mode, the effective mode expected right after construction, and the
  // exact warnings expected.
  struct Row {
    std::string mode;
    std::string effective;
    std::vector<std::string> log;
  };
  // Mode names match case-sensitively, so "MCP" is rejected. The empty string is rejected too.
  // Each rejection logs one warning quoting the given text.
  const Row rows[] = {
      {"cli", "cli", {}},
      {"mcp", "mcp", {}},
      {"auto", "auto", {}},  // not chosen before the first query
      {"MCP", "cli", {"Invalid ostrel_mode 'MCP', defaulting to 'cli'"}},
      {"", "cli", {"Invalid ostrel_mode '', defaulting to 'cli'"}},
  };
  for (const Row& row : rows) {
    // A new capture per row, so each row's warnings are checked on their own.
    LogCapture capture(kLogger);
    OstrelDiscovery discovery(fs::path("."), DEFAULT_TIMEOUT, row.mode);
    EXPECT_EQ(discovery.effective_mode(), row.effective) << row.mode;
    EXPECT_EQ(discovery.mode, row.effective == "auto" ? "auto" : row.effective) << row.mode;
    EXPECT_EQ(messages(capture), row.log) << row.mode;
  }
}

// _is_connection_error decides from message text alone whether a failure warrants falling back.
// The rows pin the cases. A daemon timeout and the unsupported-socket message are not connection
// errors. A TIMEOUT inside a tool error is one. "Connection Refused" counts despite its capitals.
// A plain tool error and the empty string do not count.
TEST(DiscoveryObject, ConnectionErrorsAreRecognisedByTheirText) {
  const std::pair<const char*, bool> rows[] = {
      {"Cannot connect to talmeq-ostrel daemon at /tmp/x.sock: [Errno 2] No such file", true},
      {"Connection to talmeq-ostrel daemon timed out at /tmp/x.sock", false},
      {"Unix sockets not supported on this platform. Expected TCP connection for Windows.", false},
      {"Tool error: TIMEOUT while walking", true},
      {"MCP error: {'code': -1, 'message': 'Connection Refused'}", true},
      {"Tool error: no such symbol", false},
      {"MCP call failed: daemon not running", true},
      {"socket error", true},
      {"connect failed", true},
      {"connection error", true},
      {"no such file or directory", true},
      {"", false},
  };
  for (const auto& [text, expected] : rows)
    EXPECT_EQ(OstrelDiscovery::_is_connection_error(text), expected) << text;
}

// ---------------------------------------------------------------------------------------------
// The availability check
// ---------------------------------------------------------------------------------------------

class Discovery : public ::testing::Test {
 protected:
  // A discovery object in the given mode whose client points at the fixture's running fake daemon.
  OstrelDiscovery make(const std::string& mode) {
    return OstrelDiscovery(project.path(), DEFAULT_TIMEOUT, mode, client_at(daemon.endpoint()));
  }
  // A discovery object whose daemon socket does not exist.
  OstrelDiscovery without_daemon(const std::string& mode) {
    // The socket path lies inside the project but is never created, so every connection attempt
    // fails with the "Cannot connect" error.
    return OstrelDiscovery(project.path(), DEFAULT_TIMEOUT, mode,
                           client_at((project / "none.sock").string()));
  }
  // Counts every request the fake daemon received, including availability probes and status
  // queries.
  size_t daemon_calls() const { return daemon.requests().size(); }

  TempDir project;
  FakeCli cli;
  FakeDaemon daemon;
};

// A raw index-status answer, sent identically by both fakes, and the availability record it must
// become.
struct StatusCase {
  const char* name;
  Json answer;
  Value expected;  // without "mode"
};

TEST_F(Discovery, AvailabilityReadsTheStatusAnswerOnEitherTransport) {
  // The rows pin how a status answer is read. ready is true only when status is exactly "ready"
  // and files_indexed is non-zero. Missing keys default to "unknown" and 0, while keys present as
  // null or as strings are copied through unchanged. A non-object answer yields the failure form.
  const StatusCase cases[] = {
      {"ready",
       {{"status", "ready"}, {"files_indexed", 5}, {"symbols_indexed", 40}},
       {{"success", true},
        {"available", true},
        {"ready", true},
        {"status", "ready"},
        {"files_indexed", 5},
        {"symbols_indexed", 40}}},
      {"ready but empty",
       {{"status", "ready"}, {"files_indexed", 0}, {"symbols_indexed", 0}},
       {{"success", true},
        {"available", true},
        {"ready", false},
        {"status", "ready"},
        {"files_indexed", 0},
        {"symbols_indexed", 0}}},
      {"other case",
       {{"status", "Ready"}, {"files_indexed", 5}},
       {{"success", true},
        {"available", true},
        {"ready", false},
        {"status", "Ready"},
        {"files_indexed", 5},
        {"symbols_indexed", 0}}},
      {"empty answer",
       Json::object(),
       {{"success", true},
        {"available", true},
        {"ready", false},
        {"status", "unknown"},
        {"files_indexed", 0},
        {"symbols_indexed", 0}}},
      {"present nulls kept",
       {{"status", nullptr}, {"files_indexed", nullptr}, {"symbols_indexed", nullptr}},
       {{"success", true},
        {"available", true},
        {"ready", false},
        {"status", nullptr},
        {"files_indexed", nullptr},
        {"symbols_indexed", nullptr}}},
      {"count that is not a number",
       {{"status", "ready"}, {"files_indexed", "7"}},
       {{"success", true},
        {"available", true},
        {"ready", false},
        {"status", "ready"},
        {"files_indexed", "7"},
        {"symbols_indexed", 0}}},
      {"answer that is not an object",
       Json::array({1}),
       {{"success", false},
        {"available", false},
        {"ready", false},
        {"error", "Invalid index status answer"}}},
  };
  for (const auto& c : cases) {
    for (const std::string mode : {"cli", "mcp"}) {
      // Both fakes get the same answer before each mode, so only the transport differs between the
      // two checks.
      cli.set_rules({{{"tool", "index-status"}, {"reply", c.answer}}});
      daemon.on_tool("index_status", FakeDaemon::answer(c.answer));
      Value expected = c.expected;
      // "mode" stands before "error" in the failure form and last in the success form.
      Value with_mode = Value::object();
      // Walks the expected keys in their insertion order, which Value keeps, as the dump
      // comparisons below rely on.
      for (const auto& [key, value] : expected.items()) {
        if (key == "error") with_mode["mode"] = mode;
        with_mode[key] = value;
      }
      if (!with_mode.contains("mode")) with_mode["mode"] = mode;
      // A new object per check, so no earlier resolution or fall-back state carries over between
      // cases.
      EXPECT_EQ(make(mode).check_availability().dump(), with_mode.dump()) << c.name << " " << mode;
    }
  }
  EXPECT_EQ(cli.arguments().size(), std::size(cases));  // the command line ran in "cli" alone
  // The status query takes no flags on the command line and sends {} to the daemon.
  EXPECT_EQ(cli.arguments().front(), (std::vector<std::string>{"query", "index-status"}));
  EXPECT_EQ(daemon.requests().front().arguments.dump(), "{}");
}

TEST_F(Discovery, AFailedCommandLineStatusGivesTheFailureFormWithoutRaw) {
  // The fake command line prints junk, writes "index locked" to stderr and exits 1. The stderr
  // text becomes the error.
  cli.set_rules({{{"stdout", "junk"}, {"stderr", "index locked"}, {"exit", 1}}});
  OstrelDiscovery discovery = make("cli");
  Value expected = {{"success", false},
                    {"available", false},
                    {"ready", false},
                    {"mode", "cli"},
                    {"error", "index locked"}};
  // The availability record drops raw and puts "mode" before "error".
  EXPECT_EQ(discovery.check_availability().dump(), expected.dump());
  // get_index_status gives the query's own record, raw included.
  Value status = {{"success", false}, {"error", "index locked"}, {"raw", "junk"}};
  EXPECT_EQ(discovery.get_index_status().dump(), status.dump());
}

TEST_F(Discovery, WithoutADaemonTheCheckInModeMcpFailsWithoutFallingBack) {
  OstrelDiscovery discovery = without_daemon("mcp");
  AvailabilityResult result = discovery.check_availability();
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["available"], false);
  EXPECT_EQ(result["ready"], false);
  EXPECT_EQ(result["mode"], "mcp");
  const std::string error = result["error"];
  // Only the prefix is fixed: the message names the socket path, and the system's reason follows
  // the ": ".
  EXPECT_EQ(error.rfind("Cannot connect to talmeq-ostrel daemon at " +
                            (project / "none.sock").string() + ": ",
                        0),
            0u)
      << error;
  // get_index_status reports the same connection error. Neither call touches the command line.
  EXPECT_EQ(discovery.get_index_status()["error"], error);
  EXPECT_TRUE(cli.runs().empty());
  EXPECT_EQ(discovery.effective_mode(), "mcp");
  // The next dispatched query still tries the daemon first, then falls back.
  EXPECT_EQ(discovery.get_components()["success"], true);
  EXPECT_EQ(discovery.effective_mode(), "cli");
  EXPECT_EQ(cli.runs().size(), 1u);
}

TEST_F(Discovery, GetIndexStatusReturnsTheQueryRecordUnchanged) {
  cli.set_rules({{{"reply", {{"status", "indexing"}}}}});
  daemon.on_tool("index_status", FakeDaemon::answer({{"status", "indexing"}}));
  EXPECT_EQ(make("cli").get_index_status().dump(),
            R"({"success":true,"data":{"status":"indexing"},"raw":"{\"status\":\"indexing\"}"})");
  EXPECT_EQ(make("mcp").get_index_status().dump(),
            R"({"success":true,"data":{"status":"indexing"}})");
}

// ---------------------------------------------------------------------------------------------
// Mode "auto"
// ---------------------------------------------------------------------------------------------

TEST_F(Discovery, AutoWithoutADaemonProbesOnceAndSettlesOnTheCommandLine) {
  LogCapture capture(kLogger);
  OstrelDiscovery discovery = without_daemon("auto");
  EXPECT_EQ(discovery.effective_mode(), "auto");
  // In "auto", the availability check resolves the mode. With no socket it settles on the command
  // line, and index-status runs there.
  EXPECT_EQ(discovery.check_availability()["mode"], "cli");
  discovery.get_components();
  // One resolution message. get_components, the second query, reuses the settled mode without
  // probing again.
  EXPECT_EQ(messages(capture), std::vector<std::string>{"Auto mode resolved to: cli"});
  EXPECT_EQ(cli.arguments(), (std::vector<std::vector<std::string>>{{"query", "index-status"},
                                                                    {"query", "get-components"}}));
}

TEST_F(Discovery, AutoWithARunningDaemonSettlesOnTheDaemon) {
  LogCapture capture(kLogger);
  // A status answer with a non-zero file count, so the probe finds a working daemon.
  daemon.on_tool("index_status", FakeDaemon::answer({{"status", "ready"}, {"files_indexed", 1}}));
  daemon.on_tool("get_components", FakeDaemon::answer({{"components", Value::array()}}));
  OstrelDiscovery discovery = make("auto");
  EXPECT_EQ(discovery.check_availability()["ready"], true);
  EXPECT_EQ(discovery.effective_mode(), "mcp");
  EXPECT_EQ(discovery.get_components()["success"], true);
  // The probe, the status query, the components query; nothing on the command line.
  EXPECT_EQ(daemon_calls(), 3u);
  EXPECT_TRUE(cli.runs().empty());
  EXPECT_EQ(messages(capture), std::vector<std::string>{"Auto mode resolved to: mcp"});
}

TEST_F(Discovery, AutoWhoseProbeFailsSettlesOnTheCommandLineSilently) {
  LogCapture capture(kLogger);
  // failing_client makes client construction raise. In "auto" that counts as having no daemon, and
  // nothing is logged.
  OstrelDiscovery discovery(project.path(), DEFAULT_TIMEOUT, "auto",
                            failing_client("cannot make it"));
  // _should_use_mcp resolves "auto" on demand, and its answer fixes effective_mode.
  EXPECT_FALSE(discovery._should_use_mcp());
  EXPECT_EQ(discovery.effective_mode(), "cli");
  EXPECT_TRUE(capture.records().empty());
}

TEST_F(Discovery, AutoOnTheCommandLineGivesTheFallbackNoticeOncePerRun) {
  // The notice is the constant plus one newline, and its full text is pinned.
  const std::string notice = std::string(AUTO_FALLBACK_NOTICE) + "\n";
  EXPECT_EQ(notice,
            "no talmeq-ostrel daemon for this repository: using the command line; "
            "`talmeq-ostrel daemon start` makes scans faster\n");
  daemon.on_tool("index_status", FakeDaemon::answer({{"status", "ready"}, {"files_indexed", 1}}));
  enum class Peer { kNone, kDaemon, kFailingProbe };
  struct Case {
    const char* mode;
    Peer peer;
    bool noticed;
  };
  // The notice appears only when "auto" settles on the command line, whether the socket is missing
  // or the client cannot be made. It does not appear with a live daemon, in explicit "mcp" mode
  // even though that mode falls back, or in "cli" mode.
  const Case cases[] = {
      {"auto", Peer::kNone, true},    {"auto", Peer::kFailingProbe, true},
      {"auto", Peer::kDaemon, false}, {"mcp", Peer::kNone, false},
      {"cli", Peer::kNone, false},
  };
  // All three branches return an OstrelDiscovery by value, so the lambda has one return type.
  auto object_for = [&](const Case& c) {
    if (c.peer == Peer::kDaemon) return make(c.mode);
    if (c.peer == Peer::kNone) return without_daemon(c.mode);
    return OstrelDiscovery(project.path(), DEFAULT_TIMEOUT, c.mode, failing_client("no"));
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    // A fresh stream per case. The second "auto" case is noticed again, so the once-only rule
    // applies per installed stream.
    set_auto_fallback_notice_stream(&err);
    // Three objects in one run, each with two queries, as a run of several scans makes them.
    for (int object = 0; object < 3; ++object) {
      OstrelDiscovery discovery = object_for(c);
      discovery.check_availability();
      discovery.get_components();
    }
    // Three objects each settling on the command line still write the notice exactly once.
    EXPECT_EQ(err.str(), c.noticed ? notice : "") << c.mode << " " << static_cast<int>(c.peer);
  }
  set_auto_fallback_notice_stream(nullptr);
  without_daemon("auto").check_availability();  // writes nowhere
}

TEST_F(Discovery, AutoInAProjectWhoseRootIsALinkLoopSettlesOnTheCommandLine) {
  // A directory link pointing at itself, so any path through it cannot be resolved.
  fs::create_directory_symlink(project / "loop", project / "loop");
  OstrelDiscovery discovery(project / "loop" / "b", DEFAULT_TIMEOUT, "auto");
  // Resolving the project root fails, and "auto" takes that as having no daemon.
  EXPECT_FALSE(discovery._should_use_mcp());
  EXPECT_EQ(discovery.effective_mode(), "cli");
}

// ---------------------------------------------------------------------------------------------
// The daemon route
// ---------------------------------------------------------------------------------------------

TEST_F(Discovery, ASingleDaemonCallSendsTheArgumentsAsTheyAre) {
  // The daemon answers every call by echoing the arguments it received inside "data".
  daemon.set_default([](const plovet::testing::ReceivedRequest& request) {
    return Action::tool_answer({{"echo", request.arguments}});
  });
  OstrelDiscovery discovery = make("mcp");
  const Value args = {{"path", "a.py"}, {"kinds", nullptr}, {"include_private", true}};
  // _run_mcp_query sends its arguments unchanged, so kinds travels as null instead of being
  // dropped as it is on the command line.
  QueryResult result = discovery._run_mcp_query("get_file_symbols", args);
  EXPECT_EQ(result.dump(), Value({{"success", true}, {"data", {{"echo", args}}}}).dump());
  // An omitted argument and an empty object both reach the daemon as {}.
  discovery._run_mcp_query("get_components");
  discovery._run_mcp_query("get_components", Value::object());
  auto requests = daemon.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].tool, "get_file_symbols");
  EXPECT_EQ(requests[0].arguments.dump(), R"({"path":"a.py","kinds":null,"include_private":true})");
  EXPECT_EQ(requests[1].arguments.dump(), "{}");
  EXPECT_EQ(requests[2].arguments.dump(), "{}");
  // Consecutive calls of one object carry increasing request ids.
  EXPECT_EQ(requests[1].json["id"], 2);
  EXPECT_EQ(requests[2].json["id"], 3);
}

TEST_F(Discovery, DaemonFailuresAreRecordsWithoutRaw) {
  struct Row {
    const char* name;
    Action action;
    std::string error_prefix;
  };
  // Every daemon-side failure becomes a record with only success and error. The prefix names the
  // kind: "Tool error: " for a tool-level failure, "MCP error: " for a JSON-RPC error object, and
  // "MCP call failed: " for a reply that is not JSON or is cut short.
  const Row rows[] = {
      {"tool error", Action::tool_error("no such symbol"), "Tool error: no such symbol"},
      {"JSON-RPC error", Action::rpc_error({{"code", -32000}, {"message", "bad"}}), "MCP error: "},
      {"reply that is not JSON", Action::frame("not json"), "MCP call failed: "},
      {"reply cut short", Action::cut_short(100, "{\"a\""), "MCP call failed: "},
  };
  OstrelDiscovery discovery = make("mcp");
  for (const Row& row : rows) {
    // Queues one action for the next request, so each row's failure answers exactly one call on
    // the shared object.
    daemon.push(row.action);
    QueryResult result = discovery._run_mcp_query("get_components");
    // Exactly two keys: daemon records never carry "raw", unlike command-line records.
    ASSERT_EQ(result.size(), 2u) << row.name << result;
    EXPECT_EQ(result["success"], false) << row.name;
    EXPECT_EQ(result["error"].get<std::string>().rfind(row.error_prefix, 0), 0u)
        << row.name << ": " << result["error"];
  }
}

// Builds count entries whose paths number on from first. items(2, 3), for example, gives f3 and
// f4.
Value items(int count, int first = 0) {
  Value list = Value::array();
  for (int i = 0; i < count; ++i) list.push_back({{"path", "f" + std::to_string(first + i)}});
  return list;
}

TEST_F(Discovery, DaemonPagingAdvancesByTheItemsReceived) {
  daemon.push(Action::tool_answer({{"files", items(3)}, {"total_count", 10}, {"has_more", true}}));
  daemon.push(Action::tool_answer({{"files", items(2, 3)}, {"has_more", true}}));
  daemon.push(Action::tool_answer({{"files", Value::array()}, {"has_more", true}}));
  const Value args = {{"include_stats", true}};
  // The offset advances by the items actually received, 0 then 3 then 5, not by the limit of 500.
  // An empty page ends paging even though has_more is true. fetched_count is 5, and the
  // total_count this test expects is 0.
  QueryResult result = make("mcp")._paginate_mcp_query("list_files", args, 500, "files");
  Value expected = {{"success", true},
                    {"data", {{"files", items(5)}, {"total_count", 0}, {"fetched_count", 5}}}};
  EXPECT_EQ(result.dump(), expected.dump());
  std::vector<std::string> sent;
  for (const auto& request : daemon.requests()) sent.push_back(request.arguments.dump());
  EXPECT_EQ(sent, (std::vector<std::string>{R"({"include_stats":true,"limit":500,"offset":0})",
                                            R"({"include_stats":true,"limit":500,"offset":3})",
                                            R"({"include_stats":true,"limit":500,"offset":5})"}));
  // The caller's arguments are not modified: limit and offset go into a copy.
  EXPECT_EQ(args.dump(), R"({"include_stats":true})");
}

TEST_F(Discovery, DaemonPagingStopsAtTwentyPagesAndOnAFailedPage) {
  daemon.on_tool("search_symbols", FakeDaemon::answer({{"symbols", items(1)}, {"has_more", true}}));
  OstrelDiscovery discovery = make("mcp");
  // nullptr adds no extra arguments. With limit 1, every page brings one item plus has_more, so
  // only the page cap ends the loop. The daemon sees exactly MAX_PAGES requests.
  QueryResult result = discovery._paginate_mcp_query("search_symbols", nullptr, 1, "symbols");
  EXPECT_EQ(result["data"]["fetched_count"], MAX_PAGES);
  EXPECT_EQ(result["data"]["total_count"], 1);
  EXPECT_EQ(daemon_calls(), static_cast<size_t>(MAX_PAGES));

  // The failed second page discards the first page's item: the whole result becomes the failure
  // record.
  daemon.push(Action::tool_answer({{"symbols", items(1)}, {"has_more", true}}));
  daemon.push(Action::tool_error("index busy"));
  result = discovery._paginate_mcp_query("search_symbols", nullptr, 1, "symbols");
  EXPECT_EQ(result.dump(), R"({"success":false,"error":"Tool error: index busy"})");
}

TEST_F(Discovery, MakingTheClientFailsAsARecordInASingleCallButPassesOutOfAPagedOne) {
  // Every attempt to build a client raises "no client".
  OstrelDiscovery discovery(project.path(), DEFAULT_TIMEOUT, "mcp", failing_client("no client"));
  EXPECT_EQ(discovery._run_mcp_query("get_components").dump(),
            R"({"success":false,"error":"MCP call failed: no client"})");
  // Dispatched, the same failure is returned as it stands. The text is not a connection error, so
  // there is no fall-back and the mode stays "mcp".
  EXPECT_EQ(discovery.get_components().dump(),
            R"({"success":false,"error":"MCP call failed: no client"})");
  // The paged route lets the client-construction error escape as an exception instead of a record.
  EXPECT_THROW(discovery.list_files(), std::runtime_error);
  EXPECT_EQ(discovery.effective_mode(), "mcp");
  EXPECT_TRUE(cli.runs().empty());
}

TEST_F(Discovery, AProjectWhoseRootIsALinkLoopCannotMakeItsClient) {
  fs::create_directory_symlink(project / "loop", project / "loop");
  // Mode "mcp" with a root that cannot be resolved, so building the client fails.
  OstrelDiscovery discovery(project / "loop" / "b", DEFAULT_TIMEOUT, "mcp");
  const std::string error = discovery.get_components()["error"];
  EXPECT_EQ(error.rfind("MCP call failed: ", 0), 0u) << error;
  // The paged route lets the resolution failure escape as plovet::base::OSError.
  EXPECT_THROW(discovery.search_symbols({.query = "%"}), plovet::base::OSError);
}

// ---------------------------------------------------------------------------------------------
// Dispatch and fall-back
// ---------------------------------------------------------------------------------------------

TEST_F(Discovery, AnUnreachableDaemonFallsBackToTheCommandLineOnceAndForGood) {
  LogCapture capture(kLogger);
  cli.set_rules({{{"tool", "get-components"}, {"reply", {{"components", {"core"}}}}}});
  OstrelDiscovery discovery = without_daemon("mcp");
  // The first query meets the connection error, logs once, switches to the command line and
  // answers from it, raw output included.
  QueryResult first = discovery.get_components();
  EXPECT_EQ(first.dump(), R"({"success":true,"data":{"components":["core"]},"raw":)"
                          R"("{\"components\":[\"core\"]}"})");
  EXPECT_EQ(discovery.effective_mode(), "cli");
  // The second query goes straight to the command line. The single log line shows no new attempt
  // or warning.
  discovery.get_dependencies({.component = "core"});
  auto log = messages(capture);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("MCP daemon unavailable, falling back to CLI mode: Cannot connect to "
                         "talmeq-ostrel daemon at ",
                         0),
            0u)
      << log[0];
  EXPECT_EQ(cli.arguments(), (std::vector<std::vector<std::string>>{
                                 {"query", "get-components"},
                                 {"query", "get-dependencies", "--component", "core"}}));
}

TEST_F(Discovery, ADaemonThatTimesOutIsNoReasonToFallBack) {
  OstrelDiscovery discovery(project.path(), DEFAULT_TIMEOUT, "mcp",
                            client_at(daemon.endpoint(), std::chrono::milliseconds(200)));
  daemon.push(Action::silence());
  QueryResult result = discovery.get_components();
  // A timeout is returned as a failure record. Its text is not a connection error, so the object
  // stays on the daemon.
  EXPECT_EQ(
      result.dump(),
      Value({{"success", false},
             {"error", "Connection to talmeq-ostrel daemon timed out at " + daemon.endpoint()}})
          .dump());
  EXPECT_EQ(discovery.effective_mode(), "mcp");
  EXPECT_TRUE(cli.runs().empty());
}

TEST_F(Discovery, ToolErrorsFallBackOnlyWhenTheyNameAConnectionFailure) {
  LogCapture capture(kLogger);
  OstrelDiscovery discovery = make("mcp");
  daemon.push(Action::tool_error("unknown fqn"));
  EXPECT_EQ(discovery.analyze_impact({.fqn = "a.B"}).dump(),
            R"({"success":false,"error":"Tool error: unknown fqn"})");
  EXPECT_EQ(discovery.effective_mode(), "mcp");
  daemon.push(Action::tool_error("Timeout while reading the index"));
  // A tool error that mentions a timeout does count, so this call switches the object to the
  // command line.
  EXPECT_EQ(discovery.analyze_impact({.fqn = "a.B"})["success"], true);  // from the command line
  EXPECT_EQ(discovery.effective_mode(), "cli");
  // Each of the two calls reached the daemon once. The fall-back made no further daemon request.
  EXPECT_EQ(daemon_calls(), 2u);
  EXPECT_EQ(messages(capture),
            std::vector<std::string>{"MCP daemon unavailable, falling back to CLI mode: Tool "
                                     "error: Timeout while reading the index"});
}

TEST_F(Discovery, APagedFallBackStartsAgainFromTheFirstPageOnTheCommandLine) {
  // The first daemon page succeeds with two items, and the second fails with a connection error.
  daemon.push(Action::tool_answer({{"files", items(2)}, {"has_more", true}}));
  daemon.push(Action::tool_error("connection refused by the index"));
  // The fake command line answers by offset: "0" and "1" select the pages.
  cli.set_rules({{{"tool", "list-files"},
                  {"pages",
                   {{"0", {{"files", items(1, 100)}, {"has_more", true}}},
                    {"1", {{"files", items(1, 101)}, {"total_count", 2}}}}}}});
  OstrelDiscovery discovery = make("mcp");
  // The daemon's items f0 and f1 are dropped. Paging restarts at offset 0 on the command line,
  // keeps limit 2, and advances by one item per page. total_count comes from the last command-line
  // page.
  QueryResult result = discovery.list_files({.pattern = "**/*.py", .limit = 2});
  Value expected = {{"success", true},
                    {"data", {{"files", items(2, 100)}, {"total_count", 2}, {"fetched_count", 2}}}};
  EXPECT_EQ(result.dump(), expected.dump());
  EXPECT_EQ(cli.arguments(), (std::vector<std::vector<std::string>>{
                                 {"query", "list-files", "--include-stats", "true", "--pattern",
                                  "**/*.py", "--limit", "2", "--offset", "0"},
                                 {"query", "list-files", "--include-stats", "true", "--pattern",
                                  "**/*.py", "--limit", "2", "--offset", "1"}}));
}

TEST_F(Discovery, ANullArgumentIsSentAsNullToTheDaemonAndLeftOffTheCommandLine) {
  daemon.set_default(
      [](const plovet::testing::ReceivedRequest&) { return Action::tool_answer(Value::object()); });
  const Value args = {{"path", "a.py"}, {"kinds", nullptr}};
  // _dispatch_query takes the hyphenated command-line name, the underscored tool name and one
  // shared argument object.
  make("mcp")._dispatch_query("get-file-symbols", "get_file_symbols", args);
  make("cli")._dispatch_query("get-file-symbols", "get_file_symbols", args);
  EXPECT_EQ(daemon.requests().at(0).arguments.dump(), R"({"path":"a.py","kinds":null})");
  // The null kinds argument is left off the command line entirely: no flag and no value.
  EXPECT_EQ(cli.arguments().at(0),
            (std::vector<std::string>{"query", "get-file-symbols", "--path", "a.py"}));
}

}  // namespace
}  // namespace plovet::core::ostrel_discovery
