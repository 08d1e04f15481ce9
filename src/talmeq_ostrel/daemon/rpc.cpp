// The JSON-RPC side of the daemon: one request body in, one reply body out.

#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/pyjson.hpp"
#include "talmeq_ostrel/daemon/daemon.hpp"
#include "talmeq_ostrel/tools/engine.hpp"

namespace talmeq_ostrel::daemon {

namespace {

using engine::Value;

// The given `id` is echoed back as it is, so errors found before an id could be read carry a null
// id.
std::string error_reply(const Value& id, int code, const std::string& message) {
  Value reply = Value::object();
  reply["jsonrpc"] = "2.0";
  reply["id"] = id;
  reply["error"] = {{"code", code}, {"message", message}};
  return engine::to_json(reply);
}

// Wraps the answer text as a single text content item of a tools/call result. `isError` is set
// only for tool failures, so a failing tool still gets a result rather than a JSON-RPC error.
std::string result_reply(const Value& id, const std::string& text, bool is_error) {
  Value content = Value::object();
  content["type"] = "text";
  content["text"] = text;
  Value result = Value::object();
  result["content"] = Value::array({content});
  if (is_error) result["isError"] = true;
  Value reply = Value::object();
  reply["jsonrpc"] = "2.0";
  reply["id"] = id;
  reply["result"] = std::move(result);
  return engine::to_json(reply);
}

}  // namespace

// The public form is for errors found before any request exists; it always answers with a null id.
std::string error_reply(int code, const std::string& message) {
  return error_reply(nullptr, code, message);
}

// Checks the request step by step: parsable JSON, then an object, then a string method. Each
// failure returns its JSON-RPC code with whatever id was read so far. IDENTIFY_METHOD is answered
// before tool dispatch with this process's pid and root; any method other than tools/call gets
// -32601.
std::string handle_request(std::string_view body, const store::Db& db, const fs::path& root,
                           answer_cache::AnswerCache& answers, const std::string& index,
                           const std::function<bool()>& abandoned, const engine::Staleness* stale) {
  Value request;
  try {
    request = plovet::base::pyjson::loads(body);
  } catch (const plovet::base::ValueError& e) {
    return error_reply(nullptr, -32700, std::string("Parse error: ") + e.what());
  }
  if (!request.is_object()) return error_reply(nullptr, -32600, "Invalid Request: not an object");
  // A missing id becomes null, so every later reply still carries an id field.
  Value id = request.value("id", Value(nullptr));
  auto method = request.find("method");
  if (method == request.end() || !method->is_string())
    return error_reply(id, -32600, "Invalid Request: no method");
  if (*method == IDENTIFY_METHOD) {
    Value reply = Value::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = id;
    reply["result"] = {{"pid", static_cast<long long>(::getpid())}, {"root", root.string()}};
    return engine::to_json(reply);
  }
  if (*method != "tools/call")
    return error_reply(id, -32601, "Method not found: " + method->get<std::string>());

  auto params = request.find("params");
  if (params == request.end() || !params->is_object())
    return error_reply(id, -32602, "Invalid params: params must be an object");
  auto name = params->find("name");
  if (name == params->end() || !name->is_string())
    return error_reply(id, -32602, "Invalid params: name must be a text");
  const engine::Tool* tool = engine::find_tool(name->get<std::string>());
  if (!tool)
    return error_reply(id, -32602, "Invalid params: unknown tool " + name->get<std::string>());
  try {
    // Absent "arguments" are passed on as null, for args_from_json to check and fill with
    // defaults.
    Value args = engine::args_from_json(*tool, params->value("arguments", Value(nullptr)));
    Value answer = answers.call(*tool, {db, root, abandoned, stale}, args, index);
    // The staleness warning is added only to object answers; any other answer goes out without it.
    if (stale && answer.is_object()) answer["warning"] = engine::stale_warning(*stale);
    return result_reply(id, engine::to_json(answer), false);
  } catch (const engine::UsageError& e) {
    return error_reply(id, -32602, std::string("Invalid params: ") + e.what());
  } catch (const engine::ToolError& e) {
    return result_reply(id, e.what(), true);
  } catch (const std::exception& e) {
    return error_reply(id, -32603, std::string("Internal error: ") + e.what());
  }
}

}  // namespace talmeq_ostrel::daemon
