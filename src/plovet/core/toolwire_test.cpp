// The daemon client: construction, request ids and bodies, the reading of tool-call replies, the
// status probe and the complete listings, against the fake daemon.
#include "plovet/core/toolwire.hpp"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/fake_daemon.hpp"
#include "plovet/base/log_capture.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/core/toolwire_endpoint.hpp"
#include "support/test_support.hpp"

namespace plovet::core::toolwire {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using plovet::testing::Action;
using plovet::testing::CwdGuard;
using plovet::testing::EnvGuard;
using plovet::testing::FakeDaemon;
using plovet::testing::TempDir;

// Each test gets a fresh temporary folder and fake daemon. client() builds a Toolwire for that
// folder and then points it at the fake daemon by overwriting _socket_path after construction,
// with both timeouts cut to 500 ms so failures show quickly.
class ToolwireClient : public ::testing::Test {
 protected:
  // A client for the temporary root whose endpoint is the fake daemon's, with short waits.
  Toolwire client(std::int64_t file_limit = DEFAULT_FILE_LIMIT) {
    Toolwire c(tmp.path(), file_limit);
    c._socket_path = daemon.endpoint();
    c._timeouts = {500ms, 500ms};
    return c;
  }
  // The "arguments" of every request the daemon received, in order.
  std::vector<Value> arguments() const {
    std::vector<Value> out;
    // Collects only the "arguments" object of each request, which is what the listing tests
    // compare.
    for (const auto& request : daemon.requests()) out.push_back(request.arguments);
    return out;
  }

  TempDir tmp;
  FakeDaemon daemon;
};

// ---------------------------------------------------------------------------------------------
// Construction

TEST_F(ToolwireClient, ConstructionKeepsTheRootAndContactsNothing) {
  // USER is set so the computed endpoint does not depend on who runs the tests.
  EnvGuard user("USER", "alice");
  // The relative root is kept in repo_root exactly as given, while _socket_path comes from
  // daemon_endpoint, which resolves it. Construction makes no connection; the defaults are a
  // request id of 0, 200 files and 100 symbols per page.
  Toolwire made(fs::path("some/relative/root"));
  EXPECT_EQ(made.repo_root, fs::path("some/relative/root"));
  EXPECT_EQ(made._socket_path, daemon_endpoint("some/relative/root"));
  EXPECT_EQ(made._socket_path, made._get_socket_path());
  EXPECT_EQ(made._request_id, 0);
  EXPECT_EQ(made._file_limit, 200);
  EXPECT_EQ(made._symbol_limit, 100);
  EXPECT_EQ(daemon.connection_count(), 0u);

  // The endpoint is fixed at construction.
  const std::string before = made._socket_path;
  // Changing USER after construction leaves the stored endpoint alone, while a new client picks up
  // "bob": the user name is read once, at construction.
  EnvGuard other("USER", "bob");
  EXPECT_EQ(made._socket_path, before);
  EXPECT_NE(Toolwire(fs::path("some/relative/root"))._socket_path, before);
}

TEST_F(ToolwireClient, ConstructionFailsWhenTheRootCannotBeResolved) {
  // The link "loop" points at itself, so resolving loop/b follows it without end; the constructor
  // lets the OSError with ELOOP through.
  fs::create_symlink("loop", tmp / "loop");
  try {
    Toolwire made(tmp / "loop" / "b");
    ADD_FAILURE() << "no error";
  } catch (const plovet::base::OSError& e) {
    EXPECT_EQ(e.error_number, ELOOP);
  }
}

TEST_F(ToolwireClient, RootSearchFindsTheNearestGitEntry) {
  // The search walks upward from the working directory, so a .git above the temporary folder would
  // be found for the "none" and "memory" rows; the test skips instead of expecting the wrong root.
  // The loop ends at the filesystem root, whose parent_path is itself.
  for (fs::path above = tmp.path().parent_path(); above != above.parent_path();
       above = above.parent_path()) {
    if (fs::exists(above / ".git"))
      GTEST_SKIP() << "a folder above the temporary folder holds .git";
  }
  fs::create_directories(tmp / "dir" / "a" / "b");
  fs::create_directories(tmp / "dir" / ".git");
  fs::create_directories(tmp / "file" / "a");
  // A .git that is a file marks a root as well as a .git folder does.
  plovet::testing::write_file(tmp / "file" / ".git", "gitdir: elsewhere\n");
  fs::create_directories(tmp / "none" / "a");
  fs::create_directories(tmp / "memory" / "memory");  // only .git marks a root
  struct Row {
    fs::path cwd;
    fs::path root;
  };
  // The nearest .git wins; with none above, the working directory itself is the root; a folder
  // named memory does not count.
  const Row rows[] = {
      {tmp / "dir" / "a" / "b", tmp / "dir"}, {tmp / "dir", tmp / "dir"},
      {tmp / "file" / "a", tmp / "file"},     {tmp / "none" / "a", tmp / "none" / "a"},
      {tmp / "memory", tmp / "memory"},
  };
  for (const Row& row : rows) {
    CwdGuard cwd(row.cwd);
    EXPECT_EQ(Toolwire::_find_repo_root(), row.root) << row.cwd;
    // A Toolwire built without a root uses the same search.
    EXPECT_EQ(Toolwire().repo_root, row.root) << row.cwd;
  }
}

// ---------------------------------------------------------------------------------------------
// Request ids and bodies

TEST_F(ToolwireClient, FirstListingRequestIsByteExact) {
  // on_tool answers every call of that tool with the same reply, unlike push, which queues a
  // single action.
  daemon.on_tool("list_files",
                 FakeDaemon::answer({{"files", Value::array()}, {"has_more", false}}));
  Toolwire c = client();
  c.call_tool("list_files", {{"limit", 200}});
  ASSERT_EQ(daemon.requests().size(), 1u);
  // 0x72 is 114, the byte length of the body below, so the header and the body are checked
  // together. The body spells its keys in the order jsonrpc, id, method, params, separates them
  // with ", " and ": ", and the first request of a client carries id 1.
  EXPECT_EQ(daemon.requests()[0].header, std::string("\0\0\0\x72", 4));
  EXPECT_EQ(
      daemon.bodies()[0],
      R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": "list_files", "arguments": {"limit": 200}}})");
}

TEST_F(ToolwireClient, ArgumentsAreEscapedToPureAscii) {
  daemon.on_tool("t", FakeDaemon::answer(Value::object()));
  Toolwire c = client();
  Value params = Value::object();
  params["path"] = "caf\u00e9 \U0001F600\x7f/\"\\\n\t";
  params["n"] = nullptr;
  params["flag"] = true;
  c.call_tool("t", params);
  // A call without arguments and a call with an empty object both send "arguments": {}.
  c.call_tool("t");
  c.call_tool("t", Value::object());
  const auto bodies = daemon.bodies();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(
      bodies[0],
      R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": "t", "arguments": {"path": "caf\u00e9 \ud83d\ude00\u007f/\"\\\n\t", "n": null, "flag": true}}})");
  EXPECT_EQ(
      bodies[1],
      R"({"jsonrpc": "2.0", "id": 2, "method": "tools/call", "params": {"name": "t", "arguments": {}}})");
  EXPECT_EQ(
      bodies[2],
      R"({"jsonrpc": "2.0", "id": 3, "method": "tools/call", "params": {"name": "t", "arguments": {}}})");
}

TEST_F(ToolwireClient, IdsCountPerClientAndFailedCallsUseThemUp) {
  daemon.on_tool("t", FakeDaemon::answer(Value::object()));
  Toolwire c = client();
  daemon.push(Action::rpc_error("boom"));
  // The daemon's error reply still used id 1, so the next call of this client sends 2.
  EXPECT_THROW(c.call_tool("t"), MCPToolError);
  c.call_tool("t");
  Toolwire unreachable = client();
  unreachable._socket_path = (tmp / "none.sock").string();
  // Nothing listens at this path, so the call fails to connect, yet the client's counter has still
  // moved to 1.
  EXPECT_THROW(unreachable.call_tool("t"), MCPConnectionError);
  EXPECT_EQ(unreachable._request_id, 1);
  Toolwire second = client();
  second.call_tool("t");
  std::vector<Value> ids;
  for (const auto& request : daemon.requests()) ids.push_back(request.json["id"]);
  // Only the requests that reached the daemon are listed: 1 and 2 from the first client, then 1
  // from the second, whose counter starts afresh.
  EXPECT_EQ(ids, (std::vector<Value>{1, 2, 1}));
}

// ---------------------------------------------------------------------------------------------
// Reading tool-call replies

TEST_F(ToolwireClient, ReplyShapes) {
  auto text_item = [](const std::string& text) { return Value{{"type", "text"}, {"text", text}}; };
  struct Row {
    std::string name;
    Value reply;
    std::string kind;  // "ok", "tool" or "plain"
    Value result;      // "ok": the answer; "tool": the message
  };
  const Value answer_a = {{"a", 1}};
  // An "error" key decides before anything in "result", whatever its value, and its text is "MCP
  // error: " with the value in the form "None" or JSON with spaces. isError goes by truth: "yes"
  // is an error, 0 and "" are not. A missing or null content gives an empty object, and so does a
  // first item that is not text; only the first item is parsed, and the reply's id is not compared
  // with the request's. A text that is not JSON, a non-string text, a null result, a list reply,
  // content that is not a list, or a first item that is not an object throws a plain exception.
  const std::vector<Row> rows = {
      {"error null", {{"error", nullptr}}, "tool", "MCP error: None"},
      {"error object",
       {{"error", {{"code", -1}, {"message", "x"}}}},
       "tool",
       R"(MCP error: {"code": -1, "message": "x"})"},
      {"error before isError",
       {{"error", "boom"}, {"result", {{"isError", true}, {"content", {text_item("t")}}}}},
       "tool",
       "MCP error: boom"},
      {"no result", Value::object(), "ok", Value::object()},
      {"empty result", {{"result", Value::object()}}, "ok", Value::object()},
      {"content null", {{"result", {{"content", nullptr}}}}, "ok", Value::object()},
      {"isError, no content",
       {{"result", {{"isError", true}}}},
       "tool",
       "Tool error: Unknown error"},
      {"isError, empty content",
       {{"result", {{"isError", true}, {"content", Value::array()}}}},
       "tool",
       "Tool error: Unknown error"},
      {"isError with text",
       {{"result", {{"isError", true}, {"content", {text_item("bad path")}}}}},
       "tool",
       "Tool error: bad path"},
      {"isError, item without text",
       {{"result", {{"isError", "yes"}, {"content", {{{"type", "text"}}}}}}},
       "tool",
       "Tool error: Unknown error"},
      {"isError false",
       {{"result", {{"isError", false}, {"content", {text_item("{\"a\": 1}")}}}}},
       "ok",
       answer_a},
      {"isError 0",
       {{"result", {{"isError", 0}, {"content", {text_item("{\"a\": 1}")}}}}},
       "ok",
       answer_a},
      {"isError empty text",
       {{"result", {{"isError", ""}, {"content", {text_item("{\"a\": 1}")}}}}},
       "ok",
       answer_a},
      {"first item an image",
       {{"result", {{"content", {{{"type", "image"}, {"data", "x"}}, text_item("[1]")}}}}},
       "ok",
       Value::object()},
      {"two text items",
       {{"result", {{"content", {text_item("[1, 2]"), text_item("{}")}}}}},
       "ok",
       Value::array({1, 2})},
      {"text holding a text", {{"result", {{"content", {text_item("\"hi\"")}}}}}, "ok", "hi"},
      {"mismatched id",
       {{"id", 999}, {"result", {{"content", {text_item("{\"a\": 1}")}}}}},
       "ok",
       answer_a},
      {"text not JSON", {{"result", {{"content", {text_item("not json")}}}}}, "plain", nullptr},
      {"text not a text",
       {{"result", {{"content", {{{"type", "text"}, {"text", 5}}}}}}},
       "plain",
       nullptr},
      {"text item without text",
       {{"result", {{"content", {{{"type", "text"}}}}}}},
       "plain",
       nullptr},
      {"result null", {{"result", nullptr}}, "plain", nullptr},
      {"reply a list", Value::array({1}), "plain", nullptr},
      {"content a text", {{"result", {{"content", "abc"}}}}, "plain", nullptr},
      {"content an object", {{"result", {{"content", {{"a", 1}}}}}}, "plain", nullptr},
      {"first item not an object", {{"result", {{"content", {"x"}}}}}, "plain", nullptr},
  };
  Toolwire c = client();
  // All rows go through one client, one queued reply each. MCPToolError is caught first, so it
  // lands in the "tool" branch; any other ToolwireError counts as a failure, and every remaining
  // exception is the "plain" kind.
  for (const Row& row : rows) {
    daemon.push(Action::reply(row.reply));
    try {
      Value got = c.call_tool("t");
      EXPECT_EQ(row.kind, "ok") << row.name;
      EXPECT_EQ(got, row.result) << row.name;
    } catch (const MCPToolError& e) {
      EXPECT_EQ(row.kind, "tool") << row.name;
      EXPECT_EQ(Value(e.what()), row.result) << row.name;
    } catch (const ToolwireError& e) {
      ADD_FAILURE() << row.name << ": unexpected " << e.what();
    } catch (const std::exception& e) {
      EXPECT_EQ(row.kind, "plain") << row.name << ": " << e.what();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Status probe

TEST_F(ToolwireClient, DaemonRunningProbe) {
  struct Row {
    std::string name;
    Action action;
    bool running;
  };
  // The daemon counts as running when index_status answers with an object holding a "status" key,
  // whatever its value, null included. An answer without that key, an empty or list answer, a
  // JSON-RPC error and a tool error all give false.
  const Row rows[] = {
      {"ready", Action::tool_answer({{"status", "ready"}}), true},
      {"not ready", Action::tool_answer({{"status", "indexing"}, {"files_indexed", 0}}), true},
      {"status null", Action::tool_answer({{"status", nullptr}}), true},
      {"no status", Action::tool_answer({{"health", "ok"}}), false},
      {"empty answer", Action::reply({{"result", Value::object()}}), false},
      {"answer a list", Action::tool_answer(Value::array({"status"})), false},
      {"JSON-RPC error", Action::rpc_error({{"code", -1}}), false},
      {"tool error", Action::tool_error("index missing"), false},
  };
  // Answers get a time-out that a loaded machine meets; only silence waits one out.
  Toolwire c = client();
  // A long wait for the rows that do answer, so a slow machine cannot turn an answer into a
  // time-out.
  c._timeouts.read_write = 30s;
  for (const Row& row : rows) {
    daemon.push(row.action);
    EXPECT_EQ(c.is_daemon_running(), row.running) << row.name;
  }
  // A short wait so that silence gives false after 100 ms; a socket path with no listener gives
  // false as well.
  c._timeouts.read_write = 100ms;
  daemon.push(Action::silence());
  EXPECT_FALSE(c.is_daemon_running()) << "silence";
  Toolwire none = client();
  none._socket_path = (tmp / "none.sock").string();
  EXPECT_FALSE(none.is_daemon_running());

  // A broken reply is not a daemon failure: it reaches the caller.
  c._timeouts.read_write = 30s;
  daemon.push(Action::frame("not json"));
  // A frame that is not JSON is not taken for a stopped daemon: the decode error reaches the
  // caller.
  EXPECT_THROW(c.is_daemon_running(), plovet::base::JsonDecodeError);
  // Every probe, whatever the reply, asked the index_status tool.
  for (const auto& request : daemon.requests()) EXPECT_EQ(request.tool, "index_status");
}

TEST_F(ToolwireClient, IndexStatusIsReturnedUnchangedAndCatchesNothing) {
  const Value status = {{"status", "ready"}, {"health", {{"ok", true}}}, {"files_indexed", 3}};
  daemon.push(Action::tool_answer(status));
  Toolwire c = client();
  // get_index_status returns the answer as it arrived and sends empty arguments; unlike
  // is_daemon_running it lets both the tool error and the connection error through.
  EXPECT_EQ(c.get_index_status(), status);
  daemon.push(Action::rpc_error("no index"));
  EXPECT_THROW(c.get_index_status(), MCPToolError);
  c._socket_path = (tmp / "none.sock").string();
  EXPECT_THROW(c.get_index_status(), MCPConnectionError);
  EXPECT_EQ(daemon.requests().at(0).arguments, Value::object());
}

// ---------------------------------------------------------------------------------------------
// Complete listings

Value numbered_files(int count) {
  Value files = Value::array();
  // Builds file objects named f0.py, f1.py and so on, so pages can be compared item by item.
  for (int i = 0; i < count; ++i) files.push_back({{"path", "f" + std::to_string(i) + ".py"}});
  return files;
}

std::vector<std::string> messages(const plovet::base::LogCapture& capture) {
  std::vector<std::string> out;
  for (const auto& record : capture.records()) out.push_back(record.message);
  return out;
}

TEST_F(ToolwireClient, ListingFetchesEveryPageInOrder) {
  const Value files = numbered_files(450);
  daemon.on_tool("list_files", FakeDaemon::pages("files", files));
  plovet::base::LogCapture capture("plovet.core.toolwire", spdlog::level::debug);
  Toolwire c = client();
  // 450 files at 200 a page take three calls at offsets 0, 200 and 400; the last page holds 50
  // with has_more false, which ends the listing. Each page writes one debug line with its offset,
  // the total and has_more.
  EXPECT_EQ(c.list_files_all(), files);
  EXPECT_EQ(arguments(), (std::vector<Value>{{{"limit", 200}, {"offset", 0}},
                                             {{"limit", 200}, {"offset", 200}},
                                             {{"limit", 200}, {"offset", 400}}}));
  EXPECT_EQ(messages(capture),
            (std::vector<std::string>{
                "list_files: got 200 files (offset=0, total=450, has_more=true)",
                "list_files: got 200 files (offset=200, total=450, has_more=true)",
                "list_files: got 50 files (offset=400, total=450, has_more=false)",
            }));
  for (const auto& record : capture.records()) EXPECT_EQ(record.level, spdlog::level::debug);
}

TEST_F(ToolwireClient, ListingStopsOnlyOnHasMore) {
  plovet::base::LogCapture capture("plovet.core.toolwire", spdlog::level::debug);
  Toolwire c = client();
  // A full page without "has_more" ends the listing.
  daemon.push(Action::tool_answer({{"files", numbered_files(200)}, {"total_count", 900}}));
  // Only has_more decides: a full page of 200 without it ends the listing although total_count
  // says 900, and the log shows has_more=null.
  EXPECT_EQ(c.list_files_all().size(), 200u);
  // A page without items but with "has_more" goes on, one page size further.
  daemon.push(Action::tool_answer({{"has_more", true}}));
  daemon.push(Action::tool_answer({{"files", numbered_files(1)}, {"has_more", false}}));
  // A page with has_more but no files still moves the offset by the page size (0 to 200), not by
  // the number received; its missing total is logged as 0. This second listing starts again at
  // offset 0.
  EXPECT_EQ(c.list_files_all(), numbered_files(1));
  EXPECT_EQ(arguments(), (std::vector<Value>{{{"limit", 200}, {"offset", 0}},
                                             {{"limit", 200}, {"offset", 0}},
                                             {{"limit", 200}, {"offset", 200}}}));
  EXPECT_EQ(messages(capture), (std::vector<std::string>{
                                   "list_files: got 200 files (offset=0, total=900, has_more=null)",
                                   "list_files: got 0 files (offset=0, total=0, has_more=true)",
                                   "list_files: got 1 files (offset=200, total=0, has_more=false)",
                               }));
}

TEST_F(ToolwireClient, ListingArgumentsKeepTheirOrder) {
  daemon.on_tool("list_files", FakeDaemon::pages("files", numbered_files(3)));
  daemon.on_tool("search_symbols", FakeDaemon::pages("symbols", Value::array({{{"name", "A"}}})));
  plovet::base::LogCapture capture("plovet.core.toolwire", spdlog::level::debug);
  Toolwire c = client();
  Value kwargs = {{"limit", 50}, {"include_stats", true}, {"offset", 7}};
  const Value kwargs_before = kwargs;
  // The caller's arguments are copied, so kwargs is unchanged afterwards. A caller's limit
  // replaces the default, the listing sets offset itself (7 becomes 0), and keys go out as limit,
  // offset, then the rest.
  EXPECT_EQ(c.list_files_all(kwargs).size(), 3u);
  EXPECT_EQ(kwargs, kwargs_before);
  // search_symbols sends the query first, uses the symbol page size of 100, and its log line names
  // the query in parentheses.
  EXPECT_EQ(c.search_symbols_all("%", {{"kind", "class"}}).size(), 1u);
  const auto bodies = daemon.bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_NE(bodies[0].find(R"("arguments": {"limit": 50, "offset": 0, "include_stats": true}})"),
            std::string::npos)
      << bodies[0];
  EXPECT_NE(
      bodies[1].find(R"("arguments": {"query": "%", "limit": 100, "offset": 0, "kind": "class"}})"),
      std::string::npos)
      << bodies[1];
  EXPECT_EQ(messages(capture).back(),
            "search_symbols(%): got 1 symbols (offset=0, total=1, has_more=false)");
}

TEST_F(ToolwireClient, ClientPageSizeIsTheDefault) {
  daemon.on_tool("list_files", FakeDaemon::pages("files", numbered_files(120)));
  // A client built with a page size of 50 pages 120 files at offsets 0, 50 and 100.
  Toolwire c = client(50);
  EXPECT_EQ(c.list_files_all().size(), 120u);
  std::vector<Value> offsets;
  for (const Value& args : arguments()) offsets.push_back(args["offset"]);
  EXPECT_EQ(offsets, (std::vector<Value>{0, 50, 100}));
}

TEST_F(ToolwireClient, ListingFailuresPropagateAndDropThePages) {
  Toolwire c = client();
  daemon.push(Action::tool_answer({{"files", numbered_files(200)}, {"has_more", true}}));
  daemon.push(Action::tool_answer({{"files", numbered_files(200)}, {"has_more", true}}));
  daemon.push(Action::rpc_error("page 3"));
  try {
    // The error on the third page reaches the caller unchanged, and the 400 files already fetched
    // are dropped with it.
    c.list_files_all();
    ADD_FAILURE() << "no error";
  } catch (const MCPToolError& e) {
    EXPECT_EQ(std::string(e.what()), "MCP error: page 3");
  }
  daemon.push(Action::tool_answer(Value::array({1})));
  // An answer that is a list, a "files" value that is text, a limit given as text, or arguments
  // that are not an object each raise TypeError.
  EXPECT_THROW(c.list_files_all(), plovet::base::TypeError);
  daemon.push(Action::tool_answer({{"files", "x"}}));
  EXPECT_THROW(c.list_files_all(), plovet::base::TypeError);
  EXPECT_THROW(c.list_files_all({{"limit", "50"}}), plovet::base::TypeError);
  EXPECT_THROW(c.list_files_all(Value::array()), plovet::base::TypeError);
}

TEST_F(ToolwireClient, EndlessListingIsCutOffWithAnError) {
  daemon.on_tool("list_files", FakeDaemon::answer({{"files", Value::array()}, {"has_more", true}}));
  Toolwire c = client();
  // With the cap at 4 and a daemon that always reports has_more, exactly four requests go out
  // before the listing stops.
  c._max_pages = 4;
  try {
    c.list_files_all();
    ADD_FAILURE() << "no error";
  } catch (const ToolwireError& e) {
    ADD_FAILURE() << "a daemon fault, not a connection or tool error: " << e.what();
  } catch (const plovet::base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "list_files: daemon kept reporting has_more after 4 pages");
  }
  EXPECT_EQ(daemon.requests().size(), 4u);
  EXPECT_EQ(Toolwire(tmp.path())._max_pages, 100000);
}

}  // namespace
}  // namespace plovet::core::toolwire
