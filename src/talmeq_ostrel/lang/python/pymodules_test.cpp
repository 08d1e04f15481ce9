// Python import paths: the names symbols get and the imports they resolve, on a repository with
// a src/ layout and a backend beside its pyproject.toml.

#include "talmeq_ostrel/lang/python/pymodules.hpp"

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::pymodules {
namespace {

using V = std::vector<std::string>;

TEST(PythonModules, ImportPathEndsAtThePackageRunSrcOrAProjectFolder) {
  // backend/setup.cfg makes backend end the path of its files, so backend/main.py is "main" though
  // backend holds no __init__.py.
  Modules modules({"pyproject.toml", "src/flask/__init__.py", "src/flask/app.py",
                   "src/flask/json/__init__.py", "src/flask/json/tag.py", "backend/setup.cfg",
                   "backend/app/__init__.py", "backend/app/crud.py", "backend/main.py",
                   "tools/x/__init__.py", "tools/x/y.py", "scripts/ops/run.py", "__init__.py",
                   "top.py"});
  const std::pair<const char*, const char*> cases[] = {
      {"src/flask/app.py", "flask.app"},
      {"src/flask/__init__.py", "flask"},
      {"src/flask/json/tag.py", "flask.json.tag"},
      {"backend/app/crud.py", "app.crud"},
      {"backend/main.py", "main"},
      {"tools/x/y.py", "x.y"},                    // the package run ends below tools/
      {"scripts/ops/run.py", "scripts.ops.run"},  // no package: the root ends the path
      {"top.py", "top"},
      {"__init__.py", ""},
  };
  for (const auto& [path, module] : cases) EXPECT_EQ(modules.module_of(path), module) << path;
  // files_of is keyed by import path, so "backend.app.crud" would find no file here.
  EXPECT_EQ(modules.files_of("app.crud"), V{"backend/app/crud.py"});
}

TEST(PythonModules, FolderFormOfAQualifiedName) {
  // Each true case drops a folder prefix that ends the import path: src, or backend with its
  // setup.cfg.
  EXPECT_TRUE(is_folder_form("src.flask.app.Flask", "src/flask/app.py", "flask.app.Flask"));
  EXPECT_TRUE(is_folder_form("backend.app.crud.create_user", "backend/app/crud.py",
                             "app.crud.create_user"));
  // For an __init__.py the folder form is the package folder itself, with no module part after it.
  EXPECT_TRUE(is_folder_form("src.flask.Flask", "src/flask/__init__.py", "flask.Flask"));
  // A query equal to fqn is the import-path form and is refused, since nothing stands before the
  // qualified name.
  EXPECT_FALSE(is_folder_form("flask.app.Flask", "src/flask/app.py", "flask.app.Flask"));
  // lib is not a folder the file lies under, so the head does not match the folder form.
  EXPECT_FALSE(is_folder_form("lib.flask.app.Flask", "src/flask/app.py", "flask.app.Flask"));
  // The folder part matches, but the query must end with fqn.
  EXPECT_FALSE(is_folder_form("src.flask.app.Flask", "src/flask/app.py", "flask.app.Other"));
}

TEST(PythonModules, SymbolsAreQualifiedByImportPathBeforeTheyAreStored) {
  // src ends the path and src/flask holds an __init__.py, so app.py gets "flask.app".
  Modules modules({"src/flask/__init__.py", "src/flask/app.py", "__init__.py", "top.py"});
  struct Case {
    const char* path;
    const char* scope;
    const char* name;
    const char* fqn;
  };
  const Case cases[] = {
      {"src/flask/app.py", "", "Flask", "flask.app.Flask"},
      {"src/flask/app.py", "Flask", "run", "flask.app.Flask.run"},
      {"src/flask/__init__.py", "", "create_app", "flask.create_app"},
      {"__init__.py", "", "VERSION", "VERSION"},  // no module: the scope and name alone
      {"top.py", "Outer.Inner", "go", "top.Outer.Inner.go"},
  };
  for (const auto& c : cases) {
    std::vector<ctags::Symbol> symbols(1);
    symbols[0].name = c.name;
    symbols[0].scope = c.scope;
    // fqn starts in the folder form, so the check shows that qualify replaces the name rather than
    // keeping it.
    symbols[0].fqn = folder_module(c.path);
    qualify(symbols, c.path, modules);
    EXPECT_EQ(symbols[0].fqn, c.fqn) << c.path << " " << c.name;
  }
}

class PythonLayout : public ::testing::Test {
 protected:
  // The repository is indexed once for the whole suite and shared by its tests; teardown deletes
  // it.
  static void SetUpTestSuite() {
    repo_ = new plovet::testing::IndexedRepo(plovet::testing::python_layout_repo());
  }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  static inline plovet::testing::IndexedRepo* repo_ = nullptr;
};

TEST_F(PythonLayout, SymbolsAreNamedByImportPathAndFoundByEitherForm) {
  // Stored symbols carry import-path names, not the folder form "src.flask.app".
  auto symbols = repo_->query("get-file-symbols", {{"path", "src/flask/app.py"}})["symbols"];
  EXPECT_EQ(plovet::testing::IndexedRepo::column(symbols, "fqn"),
            (V{"flask.app.Flask", "flask.app.Flask.run"}));
  // Both forms find the same type, and the answer names it by its import path.
  for (const char* fqn : {"flask.app.Flask", "src.flask.app.Flask"}) {
    auto answer = repo_->query("get-type-hierarchy", {{"fqn", fqn}});
    EXPECT_EQ(answer["found"], true) << fqn;
    EXPECT_EQ(answer["type"]["fqn"], "flask.app.Flask") << fqn;
  }
  // The same holds for a function under backend, looked up by import path and by folder path.
  for (const char* fqn : {"app.crud.create_user", "backend.app.crud.create_user"}) {
    auto answer = repo_->query("analyze-impact", {{"fqn", fqn}});
    EXPECT_EQ(answer["found"], true) << fqn;
  }
  // scripts/tool.py gets "scripts.tool": its folders up to the root stay in the name.
  auto tool = repo_->query("get-file-symbols", {{"path", "scripts/tool.py"}})["symbols"];
  EXPECT_EQ(plovet::testing::IndexedRepo::column(tool, "fqn"), V{"scripts.tool.main"});
}

TEST_F(PythonLayout, FromPackageImportModuleResolvesToTheModule) {
  auto imports = [](const char* path) { return repo_->imports_of(path); };
  // An absolute import from backend/tests resolves through the import path of app to
  // backend/app/crud.py.
  EXPECT_EQ(imports("backend/tests/crud/test_user.py"), V{"app.crud -> backend/app/crud.py"});
  // Two dots climb from backend/app/api to backend/app; "..crud" names a module, while
  // "..models.User" names a member of models.py.
  EXPECT_EQ(imports("backend/app/api/deps.py"),
            (V{"..crud -> backend/app/crud.py", "..models.User -> backend/app/models.py"}));
  // The import in the module's docstring is none.
  EXPECT_EQ(imports("backend/app/crud.py"), V{"app.models.User -> backend/app/models.py"});
  // A relative from-import in a package's __init__.py starts from that package's own folder.
  EXPECT_EQ(imports("src/flask/__init__.py"), V{".app.Flask -> src/flask/app.py"});
  // The test file that imports crud.py is given as the test for it.
  auto tests = repo_->query("get-tests-for", {{"path", "backend/app/crud.py"}})["tests"];
  EXPECT_EQ(plovet::testing::IndexedRepo::column(tests, "path"),
            V{"backend/tests/crud/test_user.py"});
}

}  // namespace
}  // namespace talmeq_ostrel::pymodules
