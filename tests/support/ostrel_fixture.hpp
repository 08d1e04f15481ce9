#pragma once
// A small repository in several languages with a dated git history, for the code-index tool's
// tests, and a runner for the built talmeq-ostrel executable.

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plovet/base/process.hpp"
#include "support/test_support.hpp"

namespace plovet::testing {

inline const std::vector<std::pair<std::string, std::string>>& ostrel_fixture_files() {
  static const std::vector<std::pair<std::string, std::string>> files{
      {"src/app/__init__.py", ""},
      {"src/app/service.py",
       "import os\nfrom .util import helper\n\n\nclass UserService(BaseService):\n"
       "    def handle(self, request):\n        return helper(request)\n\n"
       "    def _hidden(self):\n        pass\n\n\ndef make_service():\n    return UserService()\n"},
      {"src/app/util.py", "def helper(x):\n    return x  # TODO: validate\n"},
      {"src/web/App.ts",
       "import { format } from './format';\nimport React from 'react';\n\n"
       "export interface Shape {\n  area(): number;\n}\n\n"
       "export class AppController extends Base implements Shape {\n  area() { return 1; }\n}\n\n"
       "export type Id = string;\n"},
      {"src/web/format.ts", "export function format(x: string): string {\n  return x;\n}\n"},
      {"src/main/java/com/acme/OrderService.java",
       "package com.acme;\n\nimport com.acme.model.Order;\nimport java.util.List;\n\n"
       "public class OrderService implements Service {\n  public Order find() { return null; }\n"
       "  private void audit() {}\n}\n"},
      {"src/main/java/com/acme/model/Order.java",
       "package com.acme.model;\n\npublic class Order {}\n"},
      {"src/native/engine.hpp",
       "#pragma once\nnamespace eng {\nclass Engine {\n public:\n  void run();\n};\n}\n"},
      {"src/native/engine.cpp",
       "#include \"engine.hpp\"\n#include <vector>\n\nvoid eng::Engine::run() {}\n"},
      {"go.mod", "module example.com/fx\n\ngo 1.21\n"},
      {"cmd/tool/main.go",
       "package main\n\nimport (\n\t\"fmt\"\n\t\"example.com/fx/pkg/lib\"\n)\n\nfunc main() "
       "{\n\tfmt.Println(lib.Name())\n}\n"},
      {"pkg/lib/lib.go", "package lib\n\nfunc Name() string { return \"lib\" }\n"},
      {"tests/test_service.py",
       "from app.service import UserService\n\ndef test_handle():\n    assert UserService()\n"},
      {"docs/guide.md", "# Guide\n\nTODO: write the guide\n"},
      {"README.md", "# Fixture\n"},
      {"config/app.yaml", "name: fixture\n"},
      {".env", "TOKEN=none\n"},
  };
  return files;
}

// Commits everything in `dir` with author and committer date `days_ago` days before now.
inline void commit_dated(const fs::path& dir, const std::string& message, int days_ago) {
  std::string date = "@" + std::to_string(std::time(nullptr) - days_ago * 86400LL) + " +0000";
  EnvGuard author("GIT_AUTHOR_DATE", date), committer("GIT_COMMITTER_DATE", date);
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-q", "-m", message});
}

// The fixture in `dir`: every file committed 100 days ago, src/app/service.py and src/web/App.ts
// changed 10 days ago, src/app/service.py again 2 days ago.
inline void make_ostrel_fixture(const fs::path& dir) {
  init_repo(dir, "main", false);
  for (const auto& [path, content] : ostrel_fixture_files()) write_file(dir / path, content);
  commit_dated(dir, "initial", 100);
  write_file(dir / "src/app/service.py",
             read_file(dir / "src/app/service.py") + "\n# change one\n");
  write_file(dir / "src/web/App.ts", read_file(dir / "src/web/App.ts") + "\n// change one\n");
  commit_dated(dir, "change one", 10);
  write_file(dir / "src/app/service.py",
             read_file(dir / "src/app/service.py") + "# change two\nx = 1\n");
  commit_dated(dir, "change two", 2);
}

// Runs the built talmeq-ostrel with `args` in `cwd`.
inline base::process::Result run_ostrel(const fs::path& cwd, const std::vector<std::string>& args) {
  std::vector<std::string> argv{TALMEQ_OSTREL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return base::process::run(argv, {.cwd = cwd, .timeout = std::chrono::seconds(120)});
}

// A daemon started for `root` through the built executable, stopped when the guard goes.
class RunningDaemon {
 public:
  explicit RunningDaemon(const fs::path& root) : root_(root) {
    auto r = run_ostrel(root_, {"daemon", "start"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    output = r.out;
  }
  ~RunningDaemon() { run_ostrel(root_, {"daemon", "stop"}); }
  RunningDaemon(const RunningDaemon&) = delete;
  RunningDaemon& operator=(const RunningDaemon&) = delete;
  std::string output;  // what "daemon start" printed

 private:
  fs::path root_;
};

}  // namespace plovet::testing
