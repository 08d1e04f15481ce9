#pragma once
// The fixture of the whole-binary runs: a fresh git repository in which the built diduvoder runs
// each line through a shell, as an agent does, and readers of the framed blocks it prints.
// Only the e2e tests include it: DIDUVODER_BINARY is defined for them alone.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "plovet/base/process.hpp"
#include "plovet/base/unicode.hpp"
#include "support/test_support.hpp"

namespace plovet::testing {

struct ShellRun {
  int status;
  std::string out;
  std::string err;
};

class CliWalk : public ::testing::Test {
 protected:
  CliWalk() : path_("PATH", path_with_binary()), no_color_("NO_COLOR", "1") {
    init_repo(repo_.path());
  }

  // The PATH with the folder of the built binary in front, so printed lines run as typed.
  static std::string path_with_binary() {
    const char* old = std::getenv("PATH");
    return std::filesystem::path(DIDUVODER_BINARY).parent_path().string() + ":" +
           (old ? old : "/usr/bin:/bin");
  }

  // Runs one shell line in the repository, as an agent's shell would.
  ShellRun sh(const std::string& line) { return sh_in(repo_.path(), line); }
  // Runs one shell line in the folder `cwd`.
  static ShellRun sh_in(const std::filesystem::path& cwd, const std::string& line) {
    auto result = plovet::base::process::run({"sh", "-c", line}, {.cwd = cwd});
    return {result.exit_code, result.out, result.err};
  }

  // The text after `label` on the boxed line that carries it ("NEXT: ", "[!] REQUIRED: ").
  static std::optional<std::string> boxed_value(const std::string& out, const std::string& label) {
    for (const std::string& line : plovet::base::split(out, "\n")) {
      auto at = line.find(label);
      if (at == std::string::npos) continue;
      std::string value = line.substr(at + label.size());
      if (value.size() >= 2 && value.substr(value.size() - 2) == " |")
        value.resize(value.size() - 2);
      return plovet::base::trim(value);
    }
    return std::nullopt;
  }
  static std::string heading(const std::string& out) {
    for (const std::string& line : plovet::base::split(out, "\n"))
      if (line.find("| STAGE: ") == 0 || line.find("| ERROR: ") == 0 ||
          line.find("| COMPLETE") == 0)
        return plovet::base::trim(line.substr(2, line.size() - 4));
    return "";
  }

  TempDir repo_;
  EnvGuard path_;
  EnvGuard no_color_;
};

}  // namespace plovet::testing
