// The command-line route: one run of `talmeq-ostrel query <tool> --flag value ...` per query or
// page, never through a shell, in the project directory and bounded by a time-out.

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/process.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/ostrel_discovery_internal.hpp"

namespace plovet::core::ostrel_discovery {

namespace base = plovet::base;

namespace {

constexpr const char* kTool = "talmeq-ostrel";
// The error when no talmeq-ostrel is on PATH. It begins "talmeq-ostrel not found", which callers
// may match, and says where the program comes from: it is built with diduvoder, not published
// anywhere else.
constexpr const char* kNotFound =
    "talmeq-ostrel not found on PATH. It is built with diduvoder: run `make install` in "
    "diduvoder's source folder, or add its build folder to PATH";
// The search path when PATH is unset, as the C library's exec functions use it.
constexpr const char* kDefaultPath = "/bin:/usr/bin";

// The text of one flag value: truth values as "true"/"false", a list as the text forms of its
// items joined by "," (an empty list gives ""), anything else in its text form.
std::string flag_value(const Value& value) {
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (!value.is_array()) return base::text_form(value);
  std::string joined;
  for (size_t i = 0; i < value.size(); ++i) {
    if (i > 0) joined += ',';
    joined += base::text_form(value[i]);
  }
  return joined;
}

// The arguments after the program: "query", the tool, then "--name value" for each member of
// `args` that is not null, in the record's order, "_" in names written as "-".
std::vector<std::string> query_arguments(const std::string& tool, const Value& args) {
  std::vector<std::string> argv = {"query", tool};
  if (args.is_null()) return argv;
  if (!args.is_object()) throw base::TypeError("tool arguments must be a record");
  for (const auto& [name, value] : args.items()) {
    if (value.is_null()) continue;
    std::string flag = "--" + name;
    for (char& c : flag)
      if (c == '_') c = '-';
    argv.push_back(std::move(flag));
    argv.push_back(flag_value(value));
  }
  return argv;
}

// The talmeq-ostrel to run, looked up in the caller's process before the child enters the
// project directory. Only absolute PATH entries are searched: an empty or relative entry names
// a folder relative to wherever the caller stands, usually the repository under analysis, which
// must not be able to plant its own talmeq-ostrel. Gives the first executable file; else, as
// exec's own search does, the first entry that is there but cannot be run (a file without the
// execute bit, a folder of that name: running it then fails with exec's error); else nullopt,
// when nothing of that name is anywhere on PATH.
std::optional<std::string> locate_tool() {
  const char* env = std::getenv("PATH");
  std::optional<std::string> unrunnable;
  for (const std::string& dir : base::split(env ? env : kDefaultPath, ":")) {
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = dir + "/" + kTool;
    if (auto found = base::process::find_executable(candidate)) return found;
    struct stat st {};
    bool absent = ::stat(candidate.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    if (!unrunnable && !absent) unrunnable = candidate;
  }
  return unrunnable;
}

// The record of a run that ended: its exit status and output decide.
QueryResult ended_run_result(const base::process::Result& run) {
  QueryResult result = Value::object();
  int status = run.signal != 0 ? -run.signal : run.exit_code;
  if (status != 0) {
    std::string error = base::trim(run.err);
    result["success"] = false;
    result["error"] = error.empty() ? "Command failed with code " + std::to_string(status) : error;
    result["raw"] = run.out;
    return result;
  }
  try {
    Value data = base::pyjson::loads(run.out);
    result["success"] = true;
    result["data"] = std::move(data);
  } catch (const base::JsonDecodeError& e) {
    result["success"] = false;
    result["error"] = std::string("Invalid JSON response: ") + e.what();
  }
  result["raw"] = run.out;
  return result;
}

}  // namespace

QueryResult OstrelDiscovery::_run_query(const std::string& tool, const Value& args,
                                        std::optional<int> timeout) {
  std::vector<std::string> arguments = query_arguments(tool, args);
  const int seconds = timeout && *timeout != 0 ? *timeout : this->timeout;
  std::optional<std::string> program = locate_tool();
  if (!program) return query_failure(kNotFound);

  std::vector<std::string> argv = {*program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // chdir("") fails, while an empty project path names the current directory.
  const std::string cwd = project_path.empty() ? "." : project_path.native();
  base::process::Result run;
  try {
    run = base::process::run(argv, {.cwd = cwd, .timeout = std::chrono::seconds(seconds)});
    if (!run.timed_out) {
      // Output that is not text would break every later use of the record.
      base::check_utf8(run.out);
      base::check_utf8(run.err);
    }
  } catch (const base::FileNotFoundError& e) {
    // exec found no program (it vanished, or its interpreter is missing); a working directory
    // that cannot be entered is another failure.
    if (e.filename == *program) return query_failure(kNotFound);
    return query_failure(std::string("Command execution failed: ") + e.what());
  } catch (const base::Error& e) {
    return query_failure(std::string("Command execution failed: ") + e.what());
  }
  if (run.timed_out)
    return query_failure("Command timed out after " + std::to_string(seconds) + "s");
  return ended_run_result(run);
}

QueryResult OstrelDiscovery::_paginate_query(const std::string& tool, const Value& args, int limit,
                                             const std::string& result_key) {
  return page_through(args, limit, result_key, [&](const Value& page_args) {
    QueryResult result = _run_query(tool, page_args);
    if (!base::truthy(base::member_or(result, "success", false))) return PageOutcome{false, result};
    return PageOutcome{true, base::member_or(result, "data", nullptr)};
  });
}

}  // namespace plovet::core::ostrel_discovery
