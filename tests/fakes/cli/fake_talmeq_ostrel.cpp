// A stand-in for the talmeq-ostrel command line, for tests. Built as `talmeq-ostrel` in a folder
// of its own (fakebin/ in the build tree), which a test puts on PATH. Every run appends one line
// to a log and answers from a scenario file; nothing else is read or written.
//
// Environment:
//   FAKE_OSTREL_SCENARIO  path of the scenario file (JSON); unset or missing: every run answers
//                         "{}" with exit status 0.
//   FAKE_OSTREL_LOG       path of the log; when set, each run appends one JSON line
//                         {"argv": [every argument, argv[0] included], "cwd": "<working dir>"}.
//
// Scenario file: {"rules": [rule, ...]}. The first rule that matches the run answers it; a run no
// rule matches answers "{}" with exit status 0. A rule is an object with these members, all
// optional:
//   "tool"        the tool name (the argument after "query"); absent: any tool.
//   "when"        {"<flag>": "<value>", ...}: each flag, named without its leading "--"
//                 ("include-stats", "offset"), must be on the command line followed by exactly
//                 this text.
//   "sleep_ms"    milliseconds to wait before answering.
//   "grandchild_ms"  forks a grandchild that keeps standard output and error open this long, so
//                 a caller that waits for end of file waits for it too.
//   "reply"       a JSON value written to standard output (compact form).
//   "pages"       {"<offset>": <JSON value>, ...}: the value under the run's --offset is written
//                 instead of "reply"; a missing offset falls back to "reply".
//   "stdout"      text written to standard output instead of a reply.
//   "stdout_hex"  bytes written to standard output after the above, as hex ("ff" gives an
//                 invalid UTF-8 byte).
//   "stderr"      text written to standard error.
//   "exit"        exit status (default 0).
//   "signal"      after writing, the run kills itself with this signal number.
// A rule with none of "reply", "pages" and "stdout" writes nothing to standard output beyond
// "stdout_hex". A scenario the fake cannot read ends the run with status 99 and a message on
// standard error.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void append_log(const std::vector<std::string>& argv) {
  std::string path = env_or_empty("FAKE_OSTREL_LOG");
  if (path.empty()) return;
  char cwd[4096];
  Json entry = {{"argv", argv}, {"cwd", ::getcwd(cwd, sizeof cwd) ? cwd : ""}};
  std::string line = entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  // One write of the whole line with O_APPEND, so lines never mix.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

Json load_scenario() {
  std::ifstream in(env_or_empty("FAKE_OSTREL_SCENARIO"));
  if (!in) return Json::object();
  return Json::parse(in);
}

// The value after `--flag` on the command line, or nullptr.
const std::string* flag_value(const std::vector<std::string>& argv, const std::string& flag) {
  for (size_t i = 3; i + 1 < argv.size(); i += 2)
    if (argv[i] == "--" + flag) return &argv[i + 1];
  return nullptr;
}

bool matches(const Json& rule, const std::vector<std::string>& argv) {
  const std::string tool = argv.size() > 2 ? argv[2] : "";
  if (rule.contains("tool") && rule["tool"] != tool) return false;
  if (!rule.contains("when")) return true;
  for (const auto& [flag, expected] : rule["when"].items()) {
    const std::string* got = flag_value(argv, flag);
    if (!got || *got != expected.get<std::string>()) return false;
  }
  return true;
}

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string standard_output(const Json& rule, const std::vector<std::string>& argv) {
  std::string out;
  const std::string* offset = flag_value(argv, "offset");
  if (rule.contains("pages") && offset && rule["pages"].contains(*offset))
    out = rule["pages"][*offset].dump();
  else if (rule.contains("reply"))
    out = rule["reply"].dump();
  else if (rule.contains("stdout"))
    out = rule["stdout"].get<std::string>();
  if (rule.contains("stdout_hex")) out += from_hex(rule["stdout_hex"].get<std::string>());
  return out;
}

int answer(const Json& rule, const std::vector<std::string>& argv) {
  if (rule.contains("sleep_ms"))
    std::this_thread::sleep_for(std::chrono::milliseconds(rule["sleep_ms"].get<int>()));
  if (rule.contains("grandchild_ms") && ::fork() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(rule["grandchild_ms"].get<int>()));
    ::_exit(0);
  }
  write_all(STDOUT_FILENO, standard_output(rule, argv));
  if (rule.contains("stderr")) write_all(STDERR_FILENO, rule["stderr"].get<std::string>());
  if (rule.contains("signal")) {
    int sig = rule["signal"].get<int>();
    std::signal(sig, SIG_DFL);
    ::raise(sig);
  }
  return rule.value("exit", 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  append_log(args);
  try {
    Json scenario = load_scenario();
    for (const Json& rule : scenario.value("rules", Json::array()))
      if (matches(rule, args)) return answer(rule, args);
  } catch (const std::exception& e) {
    // A scenario the fake cannot read: say so plainly, with a status no rule is likely to use.
    write_all(STDERR_FILENO, std::string("fake talmeq-ostrel: bad scenario: ") + e.what());
    return 99;
  }
  write_all(STDOUT_FILENO, "{}");
  return 0;
}
