#pragma once
// Test helpers around the fake talmeq-ostrel command line (fake_talmeq_ostrel.cpp, whose header
// comment gives the scenario format). The test target defines FAKE_OSTREL_BIN_DIR, the folder
// that holds the built fake.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_support.hpp"

#ifndef FAKE_OSTREL_BIN_DIR
#error "FAKE_OSTREL_BIN_DIR must name the folder of the fake talmeq-ostrel"
#endif

namespace plovet::testing {

// While alive: the fake's folder first on PATH, a scenario file and a log in a fresh temporary
// folder, named to the fake through its environment variables. Restores all three variables.
class FakeCli {
 public:
  using Json = nlohmann::ordered_json;

  explicit FakeCli(const Json& scenario = Json::object())
      : path_guard_("PATH", std::string(FAKE_OSTREL_BIN_DIR) + ":" + current_path()),
        scenario_guard_("FAKE_OSTREL_SCENARIO", (dir_ / "scenario.json").string()),
        log_guard_("FAKE_OSTREL_LOG", (dir_ / "runs.jsonl").string()) {
    set_scenario(scenario);
  }

  // The folder of the fake, and the fake's absolute path.
  static std::string bin_dir() { return FAKE_OSTREL_BIN_DIR; }
  static std::string program() { return bin_dir() + "/talmeq-ostrel"; }

  // Replaces the scenario: {"rules": [...]} (see the fake's header comment).
  void set_scenario(const Json& scenario) const {
    write_file(dir_ / "scenario.json", scenario.dump());
  }
  // Replaces the scenario by these rules (a list, so that one rule in braces stays a list).
  void set_rules(const std::vector<Json>& rules) const {
    set_scenario(Json{{"rules", Json(rules)}});
  }

  // Every logged run, oldest first: {"argv": [...], "cwd": "..."}.
  std::vector<Json> runs() const {
    std::vector<Json> entries;
    if (!fs::exists(dir_ / "runs.jsonl")) return entries;
    std::string text = read_file(dir_ / "runs.jsonl");
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      entries.push_back(Json::parse(text.substr(start, end - start)));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return entries;
  }

  // The arguments of every run after the program itself ("query", the tool, the flags).
  std::vector<std::vector<std::string>> arguments() const {
    std::vector<std::vector<std::string>> all;
    for (const Json& run : runs()) {
      auto argv = run["argv"].get<std::vector<std::string>>();
      all.emplace_back(argv.begin() + 1, argv.end());
    }
    return all;
  }

 private:
  static std::string current_path() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
  }

  TempDir dir_;
  EnvGuard path_guard_;
  EnvGuard scenario_guard_;
  EnvGuard log_guard_;
};

}  // namespace plovet::testing
