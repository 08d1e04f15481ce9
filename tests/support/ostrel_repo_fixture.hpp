#pragma once
// Small repositories that each show one way real code is laid out (Python packages under src/
// and beside a pyproject.toml, router prefixes, TypeScript path aliases, ...), and a suite base
// that builds one, indexes it and runs the code-index tool's queries on it in process.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/tools/engine.hpp"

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

// Web routes as projects lay them out: a FastAPI backend whose routers are included with
// prefixes (one from its settings), a Flask application of blueprints and an Express server
// mounting a router; a route in a docstring and routes of a test file are none of the API.
inline RepoFiles routes_repo() {
  return {
      {"backend/pyproject.toml", "[project]\nname = \"backend\"\n"},
      {"backend/app/__init__.py", ""},
      {"backend/app/main.py",
       "from fastapi import FastAPI\n\nfrom app.api.main import api_router\n"
       "from app.core.config import settings\n\napp = FastAPI()\n"
       "app.include_router(api_router, prefix=settings.API_V1_STR)\n\n\n"
       "@app.get(\"/health\")\ndef health():\n    \"\"\"Example:\n\n    @app.get(\"/doc\")\n"
       "    def doc():\n        pass\n    \"\"\"\n    return 1\n"},
      {"backend/app/core/__init__.py", ""},
      {"backend/app/core/config.py", "class Settings:\n    API_V1_STR = \"/api/v1\"\n"},
      {"backend/app/api/__init__.py", ""},
      {"backend/app/api/main.py",
       "from fastapi import APIRouter\n\nfrom app.api.routes import items, login\n\n"
       "api_router = APIRouter()\napi_router.include_router(login.router)\n"
       "api_router.include_router(items.router, tags=[\"items\"])\n"},
      {"backend/app/api/routes/__init__.py", ""},
      {"backend/app/api/routes/items.py",
       "from fastapi import APIRouter\n\nrouter = APIRouter(prefix=\"/items\", "
       "tags=[\"items\"])\n\n\n"
       "@router.get(\"/\")\ndef read_items():\n    return []\n\n\n"
       "@router.get(\"/{id}\")\ndef read_item(id: int):\n    return id\n"},
      {"backend/app/api/routes/login.py",
       "from fastapi import APIRouter\n\nrouter = APIRouter(tags=[\"login\"])\n\n\n"
       "@router.post(\"/login/access-token\")\ndef login():\n    return 1\n"},
      {"backend/tests/test_api.py",
       "from fastapi import FastAPI\n\napp = FastAPI()\n\n\n@app.get(\"/only-in-a-test\")\n"
       "def fake():\n    return 1\n"},
      {"shop/__init__.py",
       "from flask import Flask\n\nfrom . import auth, blog\n\napp = Flask(__name__)\n"
       "app.register_blueprint(auth.bp)\napp.register_blueprint(blog.bp, url_prefix=\"/blog\")\n"},
      {"shop/auth.py",
       "from flask import Blueprint\n\nbp = Blueprint(\"auth\", __name__, "
       "url_prefix=\"/auth\")\n\n\n"
       "@bp.route(\"/register\", methods=[\"POST\"])\ndef register():\n    return \"\"\n"},
      {"shop/blog.py",
       "from flask import Blueprint\n\nbp = Blueprint(\"blog\", __name__, "
       "url_prefix=\"/posts\")\n\n\n"
       "@bp.route(\"/\")\ndef index():\n    return \"\"\n"},
      {"web/server.js",
       "const express = require('express');\nconst users = require('./routes/users');\n\n"
       "const app = express();\napp.use('/api', users);\napp.get('/', home);\n"},
      {"web/routes/users.js",
       "const express = require('express');\nconst router = express.Router();\n\n"
       "router.get('/users', list);\nmodule.exports = router;\n"},
      {"web/server.test.js", "app.get('/mock', handler);\n"},
  };
}

// A React frontend whose imports go through tsconfig path aliases ("@/..." from an extended
// config, written with comments and trailing commas), and a folder beside it with no config.
inline RepoFiles alias_repo() {
  return {
      {"frontend/tsconfig.base.json",
       "{\n  // shared\n  \"compilerOptions\": {\n    \"baseUrl\": \".\",\n"
       "    \"paths\": {\"@/*\": [\"./src/*\"], \"~lib\": [\"./src/lib/index.ts\"],},\n  },\n}\n"},
      {"frontend/tsconfig.json",
       "{\n  /* the app */\n  \"extends\": \"./tsconfig.base.json\",\n  \"include\": "
       "[\"src\"],\n}\n"},
      {"frontend/src/components/Button.tsx", "export default function Button() {}\n"},
      {"frontend/src/hooks/index.ts", "export const useAuth = () => 1;\n"},
      {"frontend/src/lib/index.ts", "export const x = 1;\n"},
      {"frontend/src/App.tsx",
       "import Button from \"@/components/Button\";\nimport { x } from \"~lib\";\n"
       "import { useAuth } from \"@/hooks\";\nimport React from \"react\";\n"},
      {"frontend/tests/smoke.test.tsx", "import App from \"@/App\";\n"},
      {"frontend/src/Broken.ts", "import gone from \"@/gone\";\n"},
      {"other/x.ts", "import Button from \"@/components/Button\";\n"},
  };
}

// Parents named with their module or imported: a library class Flask beside a test double of
// the same name, subclasses of flask.Flask in tests and examples, a parent known only from a
// test file, and Java classes of one name in two packages.
inline RepoFiles hierarchy_repo() {
  return {
      {"pyproject.toml", "[project]\nname = \"flask\"\n"},
      {"src/flask/__init__.py", "from .app import Flask\n"},
      {"src/flask/app.py", "class Flask:\n    pass\n"},
      {"tests/conftest.py", "class Flask:\n    pass\n\n\nclass Base:\n    pass\n"},
      {"tests/test_basic.py", "import flask\n\n\nclass CustomFlask(flask.Flask):\n    pass\n"},
      {"tests/test_json.py", "from flask import Flask\n\n\nclass JsonFlask(Flask):\n    pass\n"},
      {"examples/app.py",
       "import flask\n\n\nclass MyFlask(flask.Flask):\n    pass\n\n\nclass Plugin(Base):\n"
       "    pass\n"},
      {"src/main/java/com/acme/model/Entity.java",
       "package com.acme.model;\n\npublic class Entity<T> {}\n"},
      {"src/main/java/com/acme/web/Entity.java",
       "package com.acme.web;\n\npublic class Entity {}\n"},
      {"src/main/java/com/acme/web/Order.java",
       "package com.acme.web;\n\nimport com.acme.model.Entity;\n\n"
       "public class Order extends Entity<Long> {}\n"},
  };
}

// Classes of one package that use each other without an import (Java, C#, and Go in one folder),
// and a class of another package that names one without importing it.
inline RepoFiles same_package_repo() {
  return {
      {"src/main/java/com/acme/shop/Product.java",
       "package com.acme.shop;\n\npublic class Product {}\n"},
      {"src/main/java/com/acme/shop/Cart.java",
       "package com.acme.shop;\n\npublic class Cart {\n  private Product product;\n}\n"},
      {"src/test/java/com/acme/shop/ShopFlowTest.java",
       "package com.acme.shop;\n\nclass ShopFlowTest {\n  Product product = new Product();\n}\n"},
      {"src/main/java/com/acme/web/Page.java",
       "package com.acme.web;\n\nclass Page {\n  String Product = \"\";\n}\n"},
      {"App/Models/Order.cs", "namespace App.Models\n{\n    public class Order { }\n}\n"},
      {"App/Billing/Invoice.cs",
       "namespace App.Models\n{\n    public class Invoice { public Order Order; }\n}\n"},
      {"svc/user.go", "package svc\n\ntype User struct{}\n"},
      {"svc/store.go", "package svc\n\nfunc Save(u User) {}\n"},
      {"svc/flow_test.go",
       "package svc\n\nimport \"testing\"\n\nfunc TestFlow(t *testing.T) {\n\tSave(User{})\n}\n"},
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
  // The imports of the file `path`, each "module -> resolved file" ("-" when none resolves).
  std::vector<std::string> imports_of(const char* path) const {
    std::vector<std::string> out;
    Value answer = query("get-file-imports", {{"path", path}});
    for (const auto& i : answer["imports"])
      out.push_back(i["module"].get<std::string>() + " -> " +
                    (i["resolved"].is_null() ? "-" : i["resolved"].get<std::string>()));
    return out;
  }
  // The dependencies between components, each "source -> target imports", with " declared" after
  // one a build file declares.
  std::vector<std::string> dependencies() const {
    std::vector<std::string> out;
    Value answer = query("get-dependencies");
    for (const auto& d : answer["dependencies"])
      out.push_back(d["source"].get<std::string>() + " -> " + d["target"].get<std::string>() + " " +
                    std::to_string(d["import_count"].get<int>()) +
                    (d["declared"] == true ? " declared" : ""));
    return out;
  }
  // The fqns of the types related to `fqn` in `direction` ("ancestors" or "descendants"), with
  // " (external)" after one outside the index.
  std::vector<std::string> related(const char* fqn, const char* direction) const {
    auto answer = query("get-type-hierarchy", {{"fqn", fqn}, {"direction", direction}});
    std::vector<std::string> out;
    for (const auto& t : answer[direction])
      out.push_back(t["fqn"].get<std::string>() + (t["external"] == true ? " (external)" : ""));
    return out;
  }
  const fs::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

}  // namespace plovet::testing
