// JavaScript: ctags' placeholder names for anonymous functions are no symbols (what they hold
// belongs to the enclosing named symbol), and named function expressions are never dead.

#include "talmeq_ostrel/lang/common/placeholders.hpp"

#include <gtest/gtest.h>

#include "support/ostrel_tools.hpp"
#include "support/test_support.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/tools/table.hpp"

namespace talmeq_ostrel::tools {
namespace {

using plovet::testing::call_tool;
using plovet::testing::write_file;
using V = std::vector<std::string>;

// A prefixed name counts only when at least one character follows the prefix and every one of them
// is a hex digit, so "AnonymousFunction" fails on its empty rest and "AnonymousFunctionFactory" on
// letters that are not hex. The two unnumbered names must match whole, so "<lambda>x" and
// "anonymous" fail.
TEST(AnonymousFunctions, PlaceholderNames) {
  EXPECT_TRUE(ctags::is_placeholder_name("AnonymousFunctionf24c5e710100"));
  EXPECT_TRUE(ctags::is_placeholder_name("__anon0b885e590108"));
  EXPECT_TRUE(ctags::is_placeholder_name("<lambda>"));
  EXPECT_TRUE(ctags::is_placeholder_name("<anonymous>"));
  EXPECT_FALSE(ctags::is_placeholder_name("<lambda>x"));
  EXPECT_FALSE(ctags::is_placeholder_name("AnonymousFunction"));
  EXPECT_FALSE(ctags::is_placeholder_name("AnonymousFunctionFactory"));
  EXPECT_FALSE(ctags::is_placeholder_name("anonymous"));
}

// Express-style code with anonymous callbacks and named function expressions.
void write_app(const std::filesystem::path& dir) {
  // The two anonymous callbacks (the app.get handler and the setTimeout one) yield placeholder
  // tags. reply is nested in one of them, mounted_app and named_handler are named function
  // expressions passed as values, and orphan is never called.
  write_file(dir / "lib/app.js",
             "var express = require('express');\nvar app = express();\n\n"
             "function setup() {\n  app.get('/x', function (req, res) {\n"
             "    function reply() { res.send('x'); }\n    reply();\n  });\n}\n\n"
             "app.use('/sub', function mounted_app(req, res, next) { next(); });\n"
             "exports.handler = function named_handler() {};\n"
             "setTimeout(function () { helper(); }, 10);\n\n"
             "function helper() {}\nfunction orphan() {}\n\nsetup();\n");
}

TEST(AnonymousFunctions, PlaceholdersAreNoSymbols) {
  plovet::testing::TempDir dir;
  write_app(dir.path());
  // The tree is indexed before any tool is asked about it.
  indexer::refresh_locked(dir.path());

  Value symbols = call_tool(dir.path(), "get-file-symbols", {{"path", "lib/app.js"}});
  V names;
  for (const auto& s : symbols["symbols"])
    names.push_back(s["name"].get<std::string>() + " " + s["fqn"].get<std::string>());
  // No placeholder appears among the names, and reply, defined inside the anonymous callback
  // within setup, is qualified as lib.app.reply.
  EXPECT_EQ(names, (V{"express lib.app.express", "app lib.app.app", "setup lib.app.setup",
                      "reply lib.app.reply", "mounted_app lib.app.mounted_app",
                      "handler lib.app.exports.handler", "named_handler lib.app.named_handler",
                      "helper lib.app.helper", "orphan lib.app.orphan"}))
      << symbols;

  // reply's only caller is the anonymous callback, so no placeholder name may appear anywhere in
  // the answer.
  Value callers = call_tool(dir.path(), "get-callers", {{"fqn", "reply"}});
  EXPECT_EQ(callers.dump().find("Anonymous"), std::string::npos) << callers;
}

TEST(AnonymousFunctions, NamedFunctionExpressionsAreNotDead) {
  plovet::testing::TempDir dir;
  write_app(dir.path());
  indexer::refresh_locked(dir.path());
  Value dead = call_tool(dir.path(), "get-dead-code", Value::object());
  V found;
  for (const auto& s : dead["symbols"]) found.push_back(s["name"].get<std::string>());
  // Only orphan is dead: helper is called from the setTimeout callback, and the named function
  // expressions are passed as values.
  EXPECT_EQ(found, (V{"orphan"}));
}

// A default-exported class without a name (a Stimulus controller) takes its file's name, in
// JavaScript and in TypeScript; its members are scoped to it.
TEST(AnonymousFunctions, UnnamedDefaultClassesTakeTheFileName) {
  plovet::testing::TempDir dir;
  const char* controller =
      "import { Controller } from \"@hotwired/stimulus\"\n\n"
      "export default class extends Controller {\n  connect() {\n    this.open = false\n  }\n"
      "  toggle() {}\n}\n";
  write_file(dir.path() / "app/javascript/controllers/hello_controller.js", controller);
  // The same source under a second name: file_class_name cuts "user-menu.controller.ts" at its
  // first "." and turns "-" into "_", giving user_menu.
  write_file(dir.path() / "app/javascript/controllers/user-menu.controller.ts", controller);
  indexer::refresh_locked(dir.path());
  for (const char* path : {"app/javascript/controllers/hello_controller.js",
                           "app/javascript/controllers/user-menu.controller.ts"}) {
    Value symbols = call_tool(dir.path(), "get-file-symbols", {{"path", path}});
    V names;
    for (const auto& s : symbols["symbols"])
      names.push_back(s["kind"].get<std::string>() + " " + s["name"].get<std::string>() + " " +
                      s.value("scope", std::string()));
    std::string file =
        std::string(path).find("hello") != std::string::npos ? "hello_controller" : "user_menu";
    // The class has an empty scope, hence the trailing space, and both methods are scoped to the
    // file's name.
    EXPECT_EQ(names, (V{"class " + file + " ", "method connect " + file, "method toggle " + file}))
        << symbols;
  }
}

}  // namespace
}  // namespace talmeq_ostrel::tools
