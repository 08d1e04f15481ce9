#pragma once
// Small repositories that each show one way real code is laid out (Python packages under src/
// and beside a pyproject.toml, router prefixes, TypeScript path aliases, ...), and a suite base
// that builds one, indexes it and runs the code-index tool's queries on it in process.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "talmeq_ostrel/engine.hpp"
#include "talmeq_ostrel/indexer.hpp"

namespace plovet::testing {

using RepoFiles = std::vector<std::pair<std::string, std::string>>;

// A Python library in a src/ layout and a backend beside its pyproject.toml, whose test imports
// a module with "from app import crud"; a docstring shows an import that is not one.
inline RepoFiles python_layout_repo() {
  return {
      {"pyproject.toml", "[project]\nname = \"flask\"\n"},
      {"src/flask/__init__.py", "from .app import Flask\n"},
      {"src/flask/app.py", "class Flask:\n    def run(self):\n        pass\n"},
      {"backend/pyproject.toml", "[project]\nname = \"backend\"\n"},
      {"backend/app/__init__.py", ""},
      {"backend/app/models.py", "class User:\n    pass\n"},
      {"backend/app/crud.py",
       "\"\"\"Users.\n\nfrom app import models\n\"\"\"\nfrom app.models import User\n\n\n"
       "def create_user(name):\n    return User()\n"},
      {"backend/app/api/__init__.py", ""},
      {"backend/app/api/deps.py", "from .. import crud\nfrom ..models import (\n    User,\n)\n"},
      {"backend/tests/crud/test_user.py",
       "from app import crud\n\n\ndef test_create_user():\n    assert crud.create_user(\"a\")\n"},
      {"scripts/tool.py", "def main():\n    pass\n"},
  };
}

// Writes `files` into `dir` and commits them.
inline void make_repo(const fs::path& dir, const RepoFiles& files) {
  init_repo(dir, "main", false);
  for (const auto& [path, content] : files) write_file(dir / path, content);
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-q", "-m", "fixture"});
}

// A repository of `files`, indexed; query() runs a tool in process as the daemon would.
class IndexedRepo {
 public:
  using Value = talmeq_ostrel::engine::Value;

  explicit IndexedRepo(const RepoFiles& files) {
    make_repo(dir_.path(), files);
    talmeq_ostrel::indexer::refresh_locked(dir_.path());
  }
  Value query(const char* tool, const Value& arguments = Value::object()) const {
    namespace engine = talmeq_ostrel::engine;
    const engine::Tool* t = engine::find_tool(tool);
    auto db = talmeq_ostrel::store::Db::open(dir_.path(), false);
    return engine::call(*t, {db, dir_.path()}, engine::args_from_json(*t, arguments));
  }
  // The member `key` of each item of `items`, as text.
  static std::vector<std::string> column(const Value& items, const char* key) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.at(key).get<std::string>());
    return out;
  }
  const fs::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

}  // namespace plovet::testing
