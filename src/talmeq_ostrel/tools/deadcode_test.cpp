// get-dead-code is conservative: what a runtime, a framework or a parent type may call is never
// reported, and a name used anywhere (a configuration file or a comment included) is not dead.

#include <gtest/gtest.h>

#include "support/ostrel_tools.hpp"
#include "support/test_support.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/tools/table.hpp"

namespace talmeq_ostrel::tools {
namespace {

using plovet::testing::call_tool;
using plovet::testing::write_file;

void write_repository(const std::filesystem::path& dir) {
  write_file(dir / "app/main.py",
             "import functools\n\n\ndef main():\n    helper_used()\n\n\ndef helper_used():\n    "
             "return 1\n\n\n"
             "def never_called():\n    return 2\n\n\n@functools.lru_cache\ndef cached():\n    "
             "return 3\n\n\n"
             "def only_in_config():\n    return 4\n\n\ndef only_in_comment():\n    return 5\n"
             "# only_in_comment is kept for later\n\n\nclass Widget(Base):\n    def "
             "__init__(self):\n        pass\n\n"
             "    def render(self):\n        return 6\n\n\nclass Lonely:\n    def shout(self):\n   "
             "     return 7\n\n"
             "    def __repr__(self):\n        return 'lonely'\n");
  write_file(dir / "config/jobs.yaml", "job:\n  handler: app.main.only_in_config\n");
  write_file(dir / "src/Shape.java",
             "package shapes;\n\npublic interface Shape {\n  double area();\n}\n");
  write_file(dir / "src/Circle.java",
             "package shapes;\n\npublic class Circle implements Shape {\n  public Circle() {}\n\n  "
             "@Override\n"
             "  public double area() { return 1; }\n\n  public double perimeter() { return 2; }\n\n"
             "  private void unusedHelper() {}\n}\n");
  write_file(dir / "src/Main.java",
             "package shapes;\n\npublic class Main {\n  public static void main(String[] args) {\n"
             "    Shape s = new Circle();\n    System.out.println(s.area());\n  }\n}\n");
  write_file(dir / "cmd/run/main.go",
             "package main\n\ntype Runner interface {\n\tRun()\n}\n\ntype job struct{}\n\nfunc (j "
             "job) Run() {}\n\n"
             "func init() {}\n\nfunc main() {}\n\nfunc orphan() {}\n");
  write_file(dir / "web/widget.ts",
             "export class Panel {\n  constructor() {}\n  open() { return 1; }\n}\n");
  write_file(dir / "tests/test_app.py",
             "def test_something():\n    pass\n\n\ndef helper_in_tests():\n    pass\n");
}

TEST(DeadCode, OnlyWhatNothingCanReach) {
  plovet::testing::TempDir dir;
  write_repository(dir.path());
  indexer::refresh_locked(dir.path());
  auto db = store::Db::open(dir.path(), false);
  const engine::Tool* tool = engine::find_tool("get-dead-code");
  Value dead =
      engine::call(*tool, {db, dir.path()}, engine::args_from_json(*tool, Value::object()));
  std::vector<std::string> found;
  for (const auto& s : dead["symbols"])
    found.push_back(s["file"].get<std::string>() + " " + s["name"].get<std::string>() + " " +
                    s["kind"].get<std::string>());
  EXPECT_EQ(found, (std::vector<std::string>{
                       "app/main.py never_called function", "app/main.py Widget class",
                       "app/main.py Lonely class", "app/main.py shout method",
                       "cmd/run/main.go orphan function", "src/Circle.java perimeter method",
                       "src/Circle.java unusedHelper method", "web/widget.ts Panel class",
                       "web/widget.ts open method"}));
  EXPECT_EQ(dead["total_count"], 9);
}

// A name a runtime calls is an entry point only in its own language: Ruby's `initialize` and
// JavaScript's `constructor` are plain functions of Python, as `initialize` is of JavaScript.
TEST(DeadCode, EntryPointsAreThoseOfTheFilesOwnLanguage) {
  plovet::testing::TempDir dir;
  write_file(dir / "app/boot.py",
             "def initialize():\n    return 1\n\n\ndef constructor():\n    return 2\n\n\n"
             "class Money:\n    def __add__(self, other):\n        return self\n");
  write_file(dir / "lib/account.rb",
             "class Account\n  def initialize(name)\n    @name = name\n  end\nend\n");
  write_file(dir / "src/win.c",
             "int WinMain(void) { return 0; }\n\nint helper(void) { return 1; }\n");
  write_file(dir / "cmd/x/setup.go", "package main\n\nfunc init() {}\n");
  write_file(dir / "web/boot.js", "function initialize() { return 1; }\n");
  indexer::refresh_locked(dir.path());
  Value dead = call_tool(dir.path(), "get-dead-code", Value::object());
  std::vector<std::string> found;
  for (const auto& s : dead["symbols"])
    found.push_back(s["file"].get<std::string>() + " " + s["name"].get<std::string>());
  EXPECT_EQ(found, (std::vector<std::string>{"app/boot.py initialize", "app/boot.py constructor",
                                             "app/boot.py Money", "lib/account.rb Account",
                                             "src/win.c helper", "web/boot.js initialize"}));
}

// `lines` lines of generated Python, with `middle` as the line halfway.
std::string generated(size_t lines, const std::string& middle) {
  std::string text;
  for (size_t i = 0; i < lines; ++i)
    text += i == lines / 2 ? middle + "\n" : "value_" + std::to_string(i % 1000) + " = 1\n";
  return text;
}

std::vector<std::string> dead_names(const std::filesystem::path& root) {
  std::vector<std::string> names;
  Value dead = call_tool(root, "get-dead-code", Value::object());
  for (const auto& s : dead["symbols"]) names.push_back(s["name"].get<std::string>());
  return names;
}

// Identifiers of a file too large to parse (over 2 MiB) still count: a function called only
// from a large generated file is used, and that file is among its callers.
TEST(DeadCode, ACallFromALargeFileCounts) {
  plovet::testing::TempDir dir;
  write_file(dir / "app/lib.py",
             "def called_from_generated():\n    return 1\n\n\ndef never_called():\n    return 2\n");
  write_file(dir / "gen/tables.py", generated(300000, "called_from_generated()"));
  ASSERT_GT(std::filesystem::file_size(dir / "gen/tables.py"), 3u * 1024 * 1024);
  indexer::refresh_locked(dir.path());
  EXPECT_EQ(dead_names(dir.path()), std::vector<std::string>{"never_called"});
  Value callers = call_tool(dir.path(), "get-callers", {{"fqn", "called_from_generated"}});
  ASSERT_EQ(callers["callers"].size(), 1u);
  EXPECT_EQ(callers["callers"][0]["file"], "gen/tables.py");
  EXPECT_EQ(call_tool(dir.path(), "index-status", Value::object())["too_large_files"]["count"], 0);
}

// A text file too large for search-code (over 8 MiB) is named by index-status, and its names
// still count: a function called only from it is used, the others are still reported; the
// callers, references and impact of such a function name the file and say it was not read.
TEST(DeadCode, AFileTooLargeToSearchStillCounts) {
  plovet::testing::TempDir dir;
  write_file(dir / "app/lib.py",
             "def called_from_huge():\n    return 1\n\n\ndef never_called():\n    return 2\n");
  write_file(dir / "gen/huge.py", generated(1000000, "called_from_huge()"));
  write_file(dir / "gen/blob.bin", std::string(9 * 1024 * 1024, '\0'));
  ASSERT_GT(std::filesystem::file_size(dir / "gen/huge.py"), 8u * 1024 * 1024);
  indexer::refresh_locked(dir.path());
  Value too_large = call_tool(dir.path(), "index-status", Value::object())["too_large_files"];
  EXPECT_EQ(too_large["count"], 1);
  EXPECT_EQ(too_large["paths"], Value::array({"gen/huge.py"}));
  EXPECT_EQ(dead_names(dir.path()), std::vector<std::string>{"never_called"});
  // The name-based answers list the file without a line and say why they may lack uses.
  const Value fqn = {{"fqn", "called_from_huge"}};
  Value callers = call_tool(dir.path(), "get-callers", fqn);
  ASSERT_EQ(callers["callers"].size(), 1u);
  EXPECT_EQ(callers["callers"][0]["file"], "gen/huge.py");
  EXPECT_TRUE(callers["callers"][0]["call_line"].is_null());
  Value references = call_tool(dir.path(), "get-references", fqn);
  ASSERT_EQ(references["references"].size(), 1u);
  EXPECT_EQ(references["references"][0]["kind"], "unknown");
  EXPECT_TRUE(references["references"][0]["line"].is_null());
  Value impact = call_tool(dir.path(), "analyze-impact", fqn);
  EXPECT_EQ(impact["affected_files"], Value::array({"gen/huge.py"}));
  for (const Value* answer : {&callers, &references, &impact}) {
    EXPECT_EQ((*answer)["files_skipped_for_size"]["paths"], Value::array({"gen/huge.py"}));
    EXPECT_NE((*answer)["note"].get<std::string>().find("files_skipped_for_size"),
              std::string::npos);
  }
  EXPECT_FALSE(call_tool(dir.path(), "get-callers", {{"fqn", "never_called"}})
                   .contains("files_skipped_for_size"));

  std::filesystem::remove(dir / "gen/huge.py");
  indexer::refresh_locked(dir.path());
  EXPECT_EQ(call_tool(dir.path(), "index-status", Value::object())["too_large_files"]["count"], 0);
  EXPECT_EQ(dead_names(dir.path()), (std::vector<std::string>{"called_from_huge", "never_called"}));
}

// A file whose name is not valid UTF-8 is left out of the index and counted in index-status;
// while one is, dead code reports nothing and says why. Files whose names hold a line break are
// indexed with their symbols.
TEST(DeadCode, AFileLeftOutForItsNameKeepsEveryNameAndSaysSo) {
  plovet::testing::TempDir dir;
  write_file(dir / "app/lib.py",
             "def called_from_odd():\n    return 1\n\n\ndef never_called():\n    return 2\n");
  std::filesystem::path odd = dir.path() / "app" / std::string("caf\xe9.py");
  write_file(odd, "called_from_odd()\n");
  write_file(dir.path() / "app" / "two\nlines.py", "def in_two_lines():\n    return 3\n");
  write_file(dir.path() / "app" / "carriage\r.py", "def in_carriage():\n    return 4\n");
  indexer::refresh_locked(dir.path());
  Value status = call_tool(dir.path(), "index-status", Value::object());
  EXPECT_EQ(status["files_indexed"], 3);
  EXPECT_EQ(status["skipped_files"],
            (Value{{"count", 1}, {"paths", Value::array({"app/caf\u00e9.py"})}}));
  Value dead = call_tool(dir.path(), "get-dead-code", Value::object());
  EXPECT_EQ(dead["symbols"], Value::array());
  EXPECT_EQ(dead["skipped_files"], status["skipped_files"]);
  EXPECT_TRUE(dead["note"].is_string());

  std::filesystem::remove(odd);
  indexer::refresh_locked(dir.path());
  EXPECT_EQ(call_tool(dir.path(), "index-status", Value::object())["skipped_files"]["count"], 0);
  EXPECT_EQ(dead_names(dir.path()), (std::vector<std::string>{"in_carriage", "called_from_odd",
                                                              "never_called", "in_two_lines"}));
}

// One line of minified JavaScript of about 3,000 characters that defines `name`.
std::string minified_bundle(const std::string& name) {
  std::string text = "function " + name + "(){return 1}";
  while (text.size() < 3000) text += "var a=1;";
  return text + "\n";
}

// Code the project did not write (vendored libraries, build output, minified bundles, files its
// git attributes mark) stays indexed but is never reported; index-status counts it.
TEST(DeadCode, VendoredGeneratedAndMinifiedCodeIsOutOfScope) {
  plovet::testing::TempDir dir;
  plovet::testing::init_repo(dir.path(), "main", false);
  const std::pair<const char*, std::string> files[] = {
      {"app/main.py", "def own_orphan():\n    return 1\n"},
      {"vendor/lib/helper.py", "def vendored_orphan():\n    return 1\n"},
      {"third_party/x/util.py", "def third_party_orphan():\n    return 1\n"},
      {"deps/minilib/Makefile", "all:\n\tcc -c lib.c\n"},
      {"deps/minilib/lib.c", "int library_orphan(void) { return 1; }\n"},
      {"deps/glue/glue.c", "int glue_orphan(void) { return 1; }\n"},
      {"external/zlib/LICENSE", "free\n"},
      {"external/zlib/src/inflate.c", "int inflate_orphan(void) { return 1; }\n"},
      {"dist/bundle.js", "function distOrphan() { return 1; }\n"},
      {"web/build/out.js", "function buildOrphan() { return 1; }\n"},
      {"web/jquery.min.js", "function minNamedOrphan() { return 1; }\n"},
      {"web/packed.js", minified_bundle("packedOrphan")},
      {"gen/api.py", "def generated_orphan():\n    return 1\n"},
      {"vendor/ours/keep.py", "def kept_orphan():\n    return 1\n"},
      {".gitattributes", "gen/** linguist-generated\nvendor/ours/** linguist-vendored=false\n"},
  };
  for (const auto& [path, text] : files) write_file(dir / path, text);
  indexer::refresh_locked(dir.path());
  EXPECT_EQ(dead_names(dir.path()),
            (std::vector<std::string>{"own_orphan", "glue_orphan", "kept_orphan"}));
  Value status = call_tool(dir.path(), "index-status", Value::object());
  EXPECT_EQ(status["files_indexed"], 15);
  EXPECT_EQ(status["vendored_or_generated"],
            (Value{{"count", 11}, {"vendored", 6}, {"generated", 3}, {"minified", 2}}));
  Value found = call_tool(dir.path(), "search-symbols", {{"query", "%_orphan"}});
  EXPECT_EQ(found["total_count"], 8);

  // The attributes are read again when .gitattributes alone changes.
  write_file(dir / ".gitattributes", "vendor/ours/** linguist-vendored=false\n");
  indexer::refresh_locked(dir.path());
  EXPECT_EQ(dead_names(dir.path()), (std::vector<std::string>{"own_orphan", "glue_orphan",
                                                              "generated_orphan", "kept_orphan"}));
}

// C: a function named only through a macro's token pasting is used where the macro is used, and a
// struct declared together with its variable is used by that variable.
TEST(DeadCode, CNamesMadeByPastingAndStructsWithTheirVariableAreUsed) {
  plovet::testing::TempDir dir;
  plovet::testing::init_repo(dir.path(), "main", false);
  write_file(dir / "src/module.c",
             "#define REGISTER(n) \\\n    reg(#n, (void *)RM_ ## n)\n\n"
             "int reg(const char *name, void *fn);\n\n"
             "int RM_Open(void) { return 1; }\n\n"
             "int RM_Never(void) { return 2; }\n\n"
             "struct state {\n    int n;\n} server;\n\n"
             "struct lonely {\n    int n;\n};\n\n"
             "void setup(void) {\n    REGISTER(Open);\n}\n\n"
             "int main(void) {\n    setup();\n    return server.n;\n}\n");
  indexer::refresh_locked(dir.path());
  EXPECT_EQ(dead_names(dir.path()), (std::vector<std::string>{"RM_Never", "lonely"}));
}

// A name ctags tags as a constant or property where it is only mentioned (a member of an array
// literal, an object literal's shorthand member) is used there; a constant with a value of its
// own is still a definition.
TEST(DeadCode, NamesInArrayAndObjectLiteralsAreUses) {
  plovet::testing::TempDir dir;
  plovet::testing::init_repo(dir.path(), "main", false);
  write_file(dir / "web/boot.ts",
             "function initTabs() { return 1; }\n"
             "function initModals() { return 2; }\n"
             "for (const f of [initTabs, initModals]) f();\n"
             "function nullFunc_ii() { return 3; }\n"
             "function nullFunc_vi() { return 4; }\n"
             "export const table = { nullFunc_ii, nullFunc_vi };\n"
             "function twice() { return 5; }\n"
             "function reallyDead() { return 6; }\n");
  write_file(dir / "web/other.ts", "export const twice = 7;\n");
  indexer::refresh_locked(dir.path());
  EXPECT_EQ(dead_names(dir.path()), (std::vector<std::string>{"twice", "reallyDead"}));
  Value refs = call_tool(dir.path(), "get-references", {{"fqn", "nullFunc_vi"}});
  ASSERT_EQ(refs["references"].size(), 1u);
  EXPECT_EQ(refs["references"][0]["line"], 6);
}

// A method of a class whose parents lead out of the project (a framework's base class) may be
// called by the framework, in every language, also when a type of the project has the name of the
// parent the file imports; a method of a class of the project's own is not.
TEST(DeadCode, MethodsOfClassesWithAnOutsideParentAreUsed) {
  plovet::testing::TempDir dir;
  plovet::testing::init_repo(dir.path(), "main", false);
  const std::pair<const char*, const char*> files[] = {
      {"app/models/application_record.rb",
       "class ApplicationRecord < ActiveRecord::Base\n  self.abstract_class = true\nend\n"},
      {"app/models/user.rb",
       "module Accounts\n  class User < ApplicationRecord\n    def rb_hook\n      1\n    end\n"
       "  end\nend\n"},
      {"src/SendMail.php",
       "<?php\n\nnamespace App\\Console\\Commands;\n\nuse Illuminate\\Console\\Command;\n\n"
       "class SendMail extends Command\n{\n    public function php_hook()\n    {\n"
       "        return 1;\n    }\n}\n"},
      {"web/app.tsx",
       "import React from \"react\";\n\nexport class App extends React.Component {\n"
       "  tsHook() {\n    return 1;\n  }\n}\n"},
      {"src/Job.java",
       "package jobs;\n\nimport junit.framework.TestCase;\n\npublic class Job extends TestCase {\n"
       "  public void javaHook() {}\n}\n"},
      {"src/Home.cs",
       "namespace Shop.Web\n{\n    public class Home : Microsoft.AspNetCore.Mvc.Controller\n    {\n"
       "        public object CsHook() { return null; }\n    }\n}\n"},
      {"src/feed.kt",
       "package app\n\nimport androidx.lifecycle.ViewModel\n\nclass Feed : ViewModel() {\n"
       "    fun ktHook() {}\n}\n"},
      {"src/win.cpp",
       "#include <QWidget>\n\nclass Win : public QWidget {\n public:\n  void cppHook() {}\n};\n"},
      {"lib/apps.py",
       "from django.apps import AppConfig\n\n\nclass ShopConfig(AppConfig):\n"
       "    def py_hook(self):\n        pass\n"},
      {"src/Own.php",
       "<?php\n\nnamespace App\\Support;\n\nclass Own\n{\n    public function php_orphan()\n"
       "    {\n        return 1;\n    }\n}\n"},
      {"web/own.ts", "export class Own {\n  tsOrphan() {\n    return 1;\n  }\n}\n"},
      // Types of the project named as the imported outside parents: not those parents.
      {"src/shop/TestCase.java", "package shop;\n\npublic class TestCase {\n}\n"},
      {"app/Support/Command.php", "<?php\n\nnamespace App\\Support;\n\nclass Command\n{\n}\n"},
  };
  for (const auto& [path, text] : files) write_file(dir / path, text);
  indexer::refresh_locked(dir.path());
  Value dead = call_tool(dir.path(), "get-dead-code", Value::object());
  std::vector<std::string> methods;
  for (const auto& s : dead["symbols"])
    if (s["kind"] == "method") methods.push_back(s["name"].get<std::string>());
  EXPECT_EQ(methods, (std::vector<std::string>{"php_orphan", "tsOrphan"}));
}

// A name mentioned only in a view, a template or a configuration file is used: each case defines
// a function or class in source and names it in one such file; `orphan_*` are named nowhere.
TEST(DeadCode, NamesInViewsTemplatesAndConfigurationAreUses) {
  struct Case {
    std::string source, source_text, mention, mention_text;
  };
  const std::vector<Case> cases = {
      {"app/helpers/money_helper.rb",
       "module MoneyHelper\n  def format_money(v)\n    v\n  end\nend\n",
       "app/views/home/index.html.erb", "<p><%= format_money(@total) %></p>\n"},
      {"app/Support/helpers.php", "<?php\nfunction song_title($s) { return $s; }\n",
       "resources/views/home.blade.php", "<h1>{{ song_title($song) }}</h1>\n"},
      {"Web/Labels.cs",
       "public static class Labels {\n  public static string Caption() => \"\";\n}\n",
       "Web/Views/Home/Index.cshtml", "<p>@Labels.Caption()</p>\n"},
      {"shop/templatetags/shop_tags.py", "def price_tag(value):\n    return value\n",
       "shop/templates/shop/item.html", "{{ item.price|price_tag }}\n"},
      {"app/jobs.py", "def nightly_cleanup():\n    return 1\n", "config/schedule.yaml",
       "nightly:\n  task: app.jobs.nightly_cleanup\n"},
      {"app/Console/Kernel.php", "<?php\nclass ConsoleKernel {\n}\n", "composer.json",
       "{\"scripts\": {\"post\": \"App\\\\ConsoleKernel\"}}\n"},
      {"app/orphans.py", "def orphan_function():\n    return 1\n", "config/other.yaml", "a: 1\n"},
  };
  plovet::testing::TempDir dir;
  for (const auto& c : cases) {
    write_file(dir.path() / c.source, c.source_text);
    write_file(dir.path() / c.mention, c.mention_text);
  }
  indexer::refresh_locked(dir.path());
  EXPECT_EQ(dead_names(dir.path()), std::vector<std::string>{"orphan_function"});
}

// A controller and an action a route names are entry points, though no code names them: Rails'
// "family_merchants#index" names FamilyMerchantsController, "api/usage#show" Api's
// UsageController.
TEST(DeadCode, HandlersOfRoutesAreUsed) {
  plovet::testing::TempDir dir;
  write_file(dir.path() / "config/routes.rb",
             "Rails.application.routes.draw do\n  resources :family_merchants, only: [:index]\n"
             "  namespace :api do\n    get \"usage\", to: \"usage#show\"\n  end\nend\n");
  write_file(dir.path() / "app/controllers/application_controller.rb",
             "class ApplicationController < ActionController::Base\nend\n");
  write_file(dir.path() / "app/controllers/family_merchants_controller.rb",
             "class FamilyMerchantsController < ApplicationController\n  def index\n  end\nend\n");
  write_file(dir.path() / "app/controllers/api/usage_controller.rb",
             "module Api\n  class UsageController < ApplicationController\n    def show\n    end\n"
             "  end\nend\n");
  write_file(dir.path() / "app/controllers/orphans_controller.rb",
             "class OrphansController < ApplicationController\nend\n");
  indexer::refresh_locked(dir.path());
  EXPECT_EQ(dead_names(dir.path()), std::vector<std::string>{"OrphansController"});
}

// The classes of the folders a framework runs migrations from are entry points; a folder whose
// name only ends in "migrations" is no such folder.
TEST(DeadCode, MigrationClassesAreUsed) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"db/migrate/20240101000000_create_users.rb",
       "class CreateUsers < ActiveRecord::Migration[7.1]\n  def change\n  end\nend\n"},
      {"database/migrations/2024_01_01_create_songs_table.php",
       "<?php\nclass CreateSongsTable extends Migration\n{\n}\n"},
      {"shop/migrations/0001_initial.py",
       "from django.db import migrations\n\n\nclass Migration(migrations.Migration):\n"
       "    dependencies = []\n"},
      {"shop/oldmigrations/0001_initial.py", "class OldMigration:\n    pass\n"},
  };
  plovet::testing::TempDir dir;
  for (const auto& [path, text] : files) write_file(dir.path() / path, text);
  indexer::refresh_locked(dir.path());
  EXPECT_EQ(dead_names(dir.path()), std::vector<std::string>{"OldMigration"});
}

// Repository files, by path and text.
using Files = std::vector<std::pair<std::string, std::string>>;

// The names get-dead-code reports in a repository of `files`.
std::vector<std::string> dead_in(const Files& files) {
  plovet::testing::TempDir dir;
  for (const auto& [path, text] : files) write_file(dir.path() / path, text);
  indexer::refresh_locked(dir.path());
  return dead_names(dir.path());
}

// What Django, drf-spectacular, hatch and unittest find without the program naming it is used:
// an app's configuration in apps.py, a management command, a class under a base that registers
// its subclasses, a test method a test case inherits. The same classes elsewhere, or under
// other parents, and a test method outside the modules of tests are dead.
TEST(DeadCode, WhatPythonFrameworksFindByConventionIsUsed) {
  const Files files = {
      {"shop/apps.py",
       "from django.apps import AppConfig\n\n\nclass ShopConfig(AppConfig):\n    name = 'shop'\n"},
      {"shop/management/commands/rebuild.py",
       "from django.core.management.base import BaseCommand\n\n\nclass Command(BaseCommand):\n"
       "    def handle(self, *args, **options):\n        pass\n"},
      {"shop/api/schema.py",
       "from drf_spectacular.extensions import OpenApiSerializerFieldExtension\n\n\n"
       "class FixMoneyField(OpenApiSerializerFieldExtension):\n    target_class = 'x.Money'\n"},
      {"scripts/hatch_hook.py",
       "from hatchling.metadata.plugin.interface import MetadataHookInterface\n\n\n"
       "class VersionHook(MetadataHookInterface):\n    pass\n"},
      {"shop/testing/mixins.py",
       "class ListTests:\n    def test_list(self):\n        pass\n\n"
       "    def orphan_helper(self):\n        pass\n"},
      {"shop/tests/test_views.py",
       "from unittest import TestCase\n\nfrom shop.testing.mixins import ListTests\n\n\n"
       "class ViewTests(ListTests, TestCase):\n    pass\n"},
      // Not where, or not under what, the frameworks look.
      {"shop/config.py",
       "from django.apps import AppConfig\n\n\nclass OrphanConfig(AppConfig):\n    pass\n"},
      {"shop/management/commands/_shared.py", "class OrphanHelper:\n    pass\n"},
      {"shop/api/fields.py",
       "from rest_framework.serializers import Field\n\n\nclass OrphanField(Field):\n    pass\n"},
      {"shop/probe.py", "class Probe:\n    def test_orphan(self):\n        pass\n"},
  };
  EXPECT_EQ(dead_in(files), (std::vector<std::string>{"OrphanField", "OrphanConfig", "OrphanHelper",
                                                      "Probe", "test_orphan", "orphan_helper"}));
}

// Rails finds a model an association names by inflection (`has_many :entries`: Entry; irregular
// plurals too: `has_many :shelves`: Shelf), and
// Stimulus the controller a view names by its identifier (`data-controller="rule--conditions"`:
// controllers/rule/conditions_controller.js); a model and a controller nothing names are dead,
// though the controller's own comment names its identifier.
TEST(DeadCode, RailsAssociationsAndStimulusIdentifiersNameTheirClasses) {
  const std::string stimulus =
      "import { Controller } from \"@hotwired/stimulus\"\n\n"
      "export default class extends Controller {\n  greet() {}\n}\n";
  const Files files = {
      {"app/models/application_record.rb",
       "class ApplicationRecord < ActiveRecord::Base\n  self.abstract_class = true\nend\n"},
      {"app/models/family.rb",
       "class Family < ApplicationRecord\n  has_many :users\n  has_many :entries, dependent: "
       ":destroy\n  has_many(:addresses)\n  has_one :family_profile\n  has_many :shelves\n"
       "  has_many :heroes\n  has_many :people\nend\n"},
      {"app/models/shelf.rb", "class Shelf < ApplicationRecord\nend\n"},
      {"app/models/hero.rb", "class Hero < ApplicationRecord\nend\n"},
      {"app/models/person.rb", "class Person < ApplicationRecord\nend\n"},
      {"app/models/user.rb", "class User < ApplicationRecord\n  belongs_to :family\nend\n"},
      {"app/models/entry.rb", "class Entry < ApplicationRecord\nend\n"},
      {"app/models/address.rb", "class Address < ApplicationRecord\nend\n"},
      {"app/models/family_profile.rb", "class FamilyProfile < ApplicationRecord\nend\n"},
      {"app/models/orphan_record.rb", "class OrphanRecord < ApplicationRecord\nend\n"},
      {"app/javascript/controllers/hello_controller.js", stimulus},
      {"app/javascript/controllers/rule/conditions_controller.js", stimulus},
      {"app/javascript/controllers/bulk_select_controller.js", stimulus},
      {"app/javascript/controllers/orphan_controller.js",
       "// Connects to data-controller=\"orphan\"\n" + stimulus},
      {"app/views/home/index.html.erb",
       "<div data-controller=\"hello rule--conditions\"></div>\n"
       "<%= tag.div data: { controller: \"bulk-select\" } %>\n"},
      {"app/components/dialog.rb",
       "class Dialog < ViewComponent::Base\n  def call\n"
       "    content_tag(:div, data: { action: \"ds--dialog#close\" })\n  end\nend\n"},
      {"app/components/ds/dialog_controller.js", stimulus},
  };
  EXPECT_EQ(dead_in(files),
            (std::vector<std::string>{"Dialog", "orphan_controller", "OrphanRecord"}));
}

// What PHP and Laravel find without the program naming it is used: a magic method, a console
// command, a policy, a listener and a seeder by their folders, an accessor of a trait a model
// uses by the snake-case attribute a view reads. A class of another folder, or not named as a
// policy, and an accessor no attribute names are dead.
TEST(DeadCode, WhatLaravelFindsByConventionIsUsed) {
  const std::string head = "<?php\n\nnamespace App;\n\n";
  const Files files = {
      {"app/Console/Commands/SyncCommand.php",
       head + "use Illuminate\\Console\\Command;\n\nclass SyncCommand extends Command\n{\n}\n"},
      {"app/Policies/SongPolicy.php", head + "class SongPolicy\n{\n}\n"},
      {"app/Policies/PolicyHelpers.php", head + "class PolicyHelpers\n{\n}\n"},
      {"app/Listeners/SendWelcome.php", head + "class SendWelcome\n{\n}\n"},
      {"database/seeders/DatabaseSeeder.php",
       head + "use Illuminate\\Database\\Seeder;\n\nclass DatabaseSeeder extends Seeder\n{\n}\n"},
      {"app/Values/Money.php",
       head + "class Money\n{\n    public function __toString(): string\n    {\n"
              "        return '';\n    }\n}\n"},
      {"app/Support/OrphanSupport.php", head + "class OrphanSupport\n{\n}\n"},
      {"app/Models/Concerns/HasUserAttributes.php",
       head + "trait HasUserAttributes\n{\n"
              "    protected function hasCustomAvatar(): Attribute\n    {\n"
              "        return Attribute::get(fn () => true);\n    }\n\n"
              "    public function getDisplayAttribute()\n    {\n        return '';\n    }\n\n"
              "    protected function orphanAccessor(): Attribute\n    {\n"
              "        return Attribute::get(fn () => true);\n    }\n}\n"},
      {"resources/views/profile.blade.php",
       "@if ($user->has_custom_avatar)\n  {{ $user->display }} {{ new \\App\\Money() }}\n@endif\n"},
  };
  EXPECT_EQ(dead_in(files),
            (std::vector<std::string>{"orphanAccessor", "PolicyHelpers", "OrphanSupport"}));
}

// A name the program builds at run time from a beginning it writes (`getattr(self,
// f"eval_{op}")`, a namespace joined to a file's name) is used, each name with that beginning;
// a name with another beginning is dead.
TEST(DeadCode, NamesBuiltFromAWrittenBeginningAreUses) {
  const Files files = {
      {"app/conditions.py",
       "class Condition:\n    def __init__(self, op):\n        self.run = getattr(self, "
       "f'eval_{op}')\n\n    def eval_eq(self, v):\n        return v\n\n"
       "    def orphan_eq(self, v):\n        return v\n"},
      {"app/Tools/Registry.php",
       "<?php\n\nnamespace App\\Tools;\n\nclass Registry\n{\n    public function all($f)\n    {\n"
       "        return 'App\\\\Tools\\\\Play\\\\' . $f;\n    }\n}\n"},
      {"app/Tools/Play/PlayAlbum.php",
       "<?php\n\nnamespace App\\Tools\\Play;\n\nclass PlayAlbum\n{\n}\n"},
      {"app/Serializers/Serializers.php",
       "<?php\n\nnamespace App\\Serializers;\n\nfunction serializer_of($f)\n{\n"
       "    return __NAMESPACE__ . '\\\\' . $f;\n}\n"},
      {"app/Serializers/SongSerializer.php",
       "<?php\n\nnamespace App\\Serializers;\n\nclass SongSerializer\n{\n}\n"},
      // A namespace covers the names directly in it, not a deeper namespace's nor methods; a
      // root namespace taken apart covers nothing.
      {"app/Tools/Play/Deep/OrphanDeep.php",
       "<?php\n\nnamespace App\\Tools\\Play\\Deep;\n\nclass OrphanDeep\n{\n}\n"},
      {"app/Tools/Play/PlayTrack.php",
       "<?php\n\nnamespace App\\Tools\\Play;\n\nclass PlayTrack\n{\n"
       "    public function orphanPlay()\n    {\n        return 1;\n    }\n}\n"},
      {"app/Support/Names.php",
       "<?php\n\nnamespace App\\Support;\n\nfunction short_name($class)\n{\n"
       "    return str_replace('App\\\\', '', $class);\n}\n\nshort_name(1);\n\n"
       "class OrphanName\n{\n}\n"},
  };
  // serializer_of is in the namespace its file builds names in.
  EXPECT_EQ(dead_in(files),
            (std::vector<std::string>{"OrphanName", "OrphanDeep", "orphanPlay", "Registry", "all",
                                      "Condition", "orphan_eq"}));
}

// An object assigned to a property, which ctags tags as a class (`module.exports = {`,
// `config.optimization.splitChunks = {`), is reached through the property; a class is not.
TEST(DeadCode, ObjectsAssignedToAPropertyAreReachedThroughIt) {
  const Files files = {
      {"postcss.config.cjs", "module.exports = {\n  plugins: [],\n}\n"},
      {"scripts/build.js",
       "const config = {optimization: {}};\nconfig.optimization.splitChunks = {\n"
       "  cacheGroups: {},\n};\n"},
      {"web/orphan.js", "export class OrphanWidget {\n}\n"},
  };
  EXPECT_EQ(dead_in(files), std::vector<std::string>{"OrphanWidget"});
}

// What Next.js' router reads by the names of files is used: the exports of app/**/layout.tsx,
// page.tsx and the middleware, a page's data function. The same exports of another file, or a
// function the file does not export, are dead.
TEST(DeadCode, WhatNextJsFindsByConventionIsUsed) {
  const Files files = {
      {"src/app/layout.tsx",
       "export default function RootLayout({ children }) {\n  return children;\n}\n\n"
       "function orphanFrame() {\n  return 1;\n}\n"},
      {"src/app/shop/[id]/page.tsx",
       "export async function generateMetadata() {\n  return {};\n}\n\n"
       "export default function ShopPage() {\n  return null;\n}\n"},
      {"middleware.ts", "export function middleware(req) {\n  return req;\n}\n"},
      {"pages/blog.tsx", "export async function getStaticProps() {\n  return {};\n}\n"},
      {"src/components/layout.tsx",
       "export default function OrphanLayout() {\n  return null;\n}\n"},
  };
  EXPECT_EQ(dead_in(files), (std::vector<std::string>{"orphanFrame", "OrphanLayout"}));
}

// A directive that a Vue template uses as `v-auto-focus` is the script's `vAutoFocus`.
TEST(DeadCode, LocalDirectivesOfAVueTemplateAreUsed) {
  const Files files = {
      {"components/Help.vue",
       "<script setup lang=\"ts\">\nconst vAutoFocus = (el: HTMLElement) => el.focus()\n"
       "const vNeverUsed = (el: HTMLElement) => el.blur()\n</script>\n\n"
       "<template>\n  <button v-auto-focus type=\"button\">x</button>\n</template>\n"},
  };
  EXPECT_EQ(dead_in(files), (std::vector<std::string>{"vNeverUsed"}));
}

// Dead code is still found where a name only seems used: a C function with its definition and a
// header prototype, a method of a PHP class whose parent is a class of the project named through
// a `use ... as` alias. A name in a file of any scripting language (a Tcl test suite) is a use.
TEST(DeadCode, PrototypesAndAliasesAreNoUsesAndScriptsAre) {
  const Files files = {
      {"src/util.h", "int util_used(int x);\nint util_dead(int x);\n"},
      {"src/util.c",
       "#include \"util.h\"\nint util_used(int x) { return x; }\n"
       "int util_dead(int x) { return x; }\nint util_from_tcl(int x) { return x; }\n"},
      {"src/main.c", "#include \"util.h\"\nint main(void) { return util_used(1); }\n"},
      {"tests/run.tcl", "proc check {} {\n    util_from_tcl 1\n}\n"},
      {"app/Models/Base.php", "<?php\n\nnamespace App\\Models;\n\nclass Base\n{\n}\n"},
      {"app/Models/Local.php",
       "<?php\n\nnamespace App\\Models;\n\nuse App\\Models\\Base as Tune;\n\n"
       "class Local extends Tune\n{\n    public function orphanLocal()\n    {\n"
       "        return 1;\n    }\n}\n"},
      {"app/boot.php", "<?php\nnew \\App\\Models\\Local();\n"},
  };
  EXPECT_EQ(dead_in(files), (std::vector<std::string>{"orphanLocal", "util_dead"}));
}

// What pytest and asv run by name is used: a pytest hook, the classes and benchmarks of the
// folder asv.conf.json names. The same names elsewhere, and other functions there, are dead.
TEST(DeadCode, WhatPytestAndAsvRunByNameIsUsed) {
  const Files files = {
      {"conftest.py",
       "def pytest_configure(config):\n    pass\n\n\ndef orphan_conf():\n    pass\n"},
      {"bench/asv.conf.json", "{\n  \"version\": 1,\n  \"benchmark_dir\": \"suite\"\n}\n"},
      {"bench/suite/graphs.py",
       "class GraphBench:\n    def setup(self):\n        pass\n\n"
       "    def time_build(self):\n        pass\n\n    def peakmem_build(self):\n        pass\n\n"
       "    def orphan_bench(self):\n        pass\n\n\ndef time_walk():\n    pass\n"},
      {"lib/timing.py", "class OrphanTiming:\n    pass\n\n\ndef time_orphan():\n    pass\n"},
  };
  EXPECT_EQ(dead_in(files), (std::vector<std::string>{"orphan_bench", "orphan_conf", "OrphanTiming",
                                                      "time_orphan"}));
}

// The public API a repository publishes is reported apart, as public API, never as dead: the
// public names of a library's package, what a C library's installed headers declare, the exports
// of a package's published entry. Private names, a site's code (manage.py beside its manifest),
// other headers and other files of the package are dead.
TEST(DeadCode, PublishedApiIsReportedApart) {
  plovet::testing::TempDir dir;
  const Files files = {
      {"pyproject.toml", "[project]\nname = \"graphs\"\n"},
      {"graphs/__init__.py", ""},
      {"graphs/walk.py", "def spectral():\n    pass\n\n\ndef _orphan_private():\n    pass\n"},
      {"graphs/_impl.py", "def orphan_impl():\n    pass\n"},
      {"examples/plot.py", "def orphan_example():\n    pass\n"},
      {"site/pyproject.toml", "[project]\nname = \"site\"\n"},
      {"site/manage.py", ""},
      {"site/shop/__init__.py", ""},
      {"site/shop/views.py", "def orphan_view():\n    pass\n"},
      {"include/kv/status.h", "class Status {\n public:\n  bool IsBusy() const;\n};\n"},
      {"packages/core/deno.json",
       "{\"name\": \"@kv/core\", \"exports\": {\"./runtime\": \"./src/runtime.ts\"}}\n"},
      {"packages/core/src/runtime.ts",
       "export function assetUrl(p) {\n  return p;\n}\n\nfunction orphanLocal() {\n  return "
       "1;\n}\n"},
      {"packages/core/src/other.ts", "export function orphanOther() {\n  return 1;\n}\n"},
      {"src/status.cc",
       "#include \"kv/status.h\"\nbool Status::IsBusy() const { return false; }\n"
       "static int orphan_cc() { return 1; }\n"},
  };
  for (const auto& [path, text] : files) write_file(dir.path() / path, text);
  indexer::refresh_locked(dir.path());
  Value answer = call_tool(dir.path(), "get-dead-code", Value::object());
  std::vector<std::string> dead, published;
  for (const auto& s : answer["symbols"]) dead.push_back(s["name"].get<std::string>());
  for (const auto& s : answer["public_api"]) {
    published.push_back(s["name"].get<std::string>());
    EXPECT_NE(s["reason"].get<std::string>().find("public API"), std::string::npos);
  }
  EXPECT_EQ(dead,
            (std::vector<std::string>{"orphan_example", "orphan_impl", "_orphan_private",
                                      "orphanOther", "orphanLocal", "orphan_view", "orphan_cc"}));
  EXPECT_EQ(published, (std::vector<std::string>{"spectral", "assetUrl", "IsBusy"}));
}

// A method a Go template calls by its name (`{{.SemVer}}`) is used; another is dead.
TEST(DeadCode, MethodsATemplateNamesAreUsed) {
  const Files files = {
      {"tools/kit/main.go",
       "package main\n\ntype Conventions struct{}\n\n"
       "func (Conventions) SemVer() string { return \"\" }\n\n"
       "func (Conventions) OrphanVer() string { return \"\" }\n\nfunc main() {\n"
       "\t_ = Conventions{}\n}\n"},
      {"tools/kit/templates/schema.go.tmpl", "const SchemaURL = \"{{.SemVer}}\"\n"},
  };
  EXPECT_EQ(dead_in(files), std::vector<std::string>{"OrphanVer"});
}

// What Elixir and Phoenix call without the program naming it is used: behaviour callbacks of a
// LiveView and an Ecto type, ExMachina factories, the compiler's `__using__`, a function component
// a HEEx template calls, a LiveView hook's lifecycle callbacks. The same names in modules without
// those behaviours, and other functions, are dead.
TEST(DeadCode, WhatPhoenixCallsIsUsed) {
  const Files files = {
      {"mix.exs", "defmodule Shop.MixProject do\nend\n"},
      {"lib/shop_web/live/cart_live.ex",
       "defmodule ShopWeb.CartLive do\n  use ShopWeb, :live_view\n\n"
       "  def mount(_params, _session, socket), do: {:ok, socket}\n\n"
       "  def handle_event(_e, _p, socket), do: {:noreply, socket}\n\n"
       "  def orphan_live(x), do: x\nend\n"},
      {"lib/shop/money.ex",
       "defmodule Shop.Money do\n  use Ecto.Type\n\n  def embed_as(_), do: :self\nend\n\n"
       "defimpl Phoenix.Param, for: Shop.Money do\n  def to_param(m), do: m\nend\n"},
      {"lib/shop/plain.ex",
       "defmodule Shop.Plain do\n  def handle_event(x), do: x\n\n"
       "  def orphan_factory(x), do: x\nend\n"},
      {"lib/shop/factory.ex",
       "defmodule Shop.Factory do\n  use ExMachina.Ecto, repo: Shop.Repo\n\n"
       "  def user_factory, do: %{}\nend\n"},
      {"lib/shop/schema.ex",
       "defmodule Shop.Schema do\n  defmacro __using__(_opts) do\n    quote do\n    end\n"
       "  end\nend\n"},
      {"lib/shop_web/components/card.ex",
       "defmodule ShopWeb.Card do\n  def price_card(assigns), do: assigns\nend\n"},
      {"lib/shop_web/templates/page/show.html.heex", "<.price_card price={1} />\n"},
      {"assets/js/app.js", "import { Copy } from \"./hooks/copy\";\nlet hooks = { Copy };\n"},
      {"assets/js/hooks/copy.js",
       "export const Copy = {\n  mounted() {\n    return 1;\n  },\n  orphanHook() {\n"
       "    return 2;\n  },\n};\n"},
  };
  EXPECT_EQ(dead_in(files), (std::vector<std::string>{"orphanHook", "handle_event",
                                                      "orphan_factory", "orphan_live"}));
}

// The JavaBean getters of an entity, which Jackson reads by name when a REST handler returns it,
// are used; a getter of a plain class, and an entity's other methods, are dead.
TEST(DeadCode, GettersOfSerializedTypesAreUsed) {
  const Files files = {
      {"src/main/java/shop/Owner.java",
       "package shop;\n\nimport jakarta.persistence.Entity;\n\n@Entity\npublic class Owner {\n"
       "  private String city;\n\n  public String getCity() {\n    return city;\n  }\n\n"
       "  public int getNrOfPets() {\n    return 0;\n  }\n\n"
       "  public void addOrphanPet(String p) {\n  }\n}\n"},
      {"src/main/java/shop/Plain.java",
       "package shop;\n\npublic class Plain {\n  public String getOrphanName() {\n"
       "    return \"\";\n  }\n}\n"},
      {"src/main/java/shop/Main.java",
       "package shop;\n\npublic class Main {\n  public static void main(String[] a) {\n"
       "    new Owner();\n    new Plain();\n  }\n}\n"},
  };
  EXPECT_EQ(dead_in(files), (std::vector<std::string>{"addOrphanPet", "getOrphanName"}));
}

// What an app extension's Info.plist names is used: its principal class, the `run` and
// `finalize` of its JavaScript preprocessing file; so is a type the system finds by its
// conformance (`AppShortcutsProvider`). Other methods and types there are dead.
TEST(DeadCode, WhatAnInfoPlistNamesIsUsed) {
  const Files files = {
      {"ShareExtension/Info.plist",
       "<dict>\n  <key>NSExtensionPrincipalClass</key>\n"
       "  <string>$(PRODUCT_MODULE_NAME).ShareViewController</string>\n</dict>\n"},
      {"ShareExtension/ShareViewController.swift", "class ShareViewController {\n}\n"},
      {"Intents/AppShortcuts.swift",
       "import AppIntents\n\nstruct AppShortcuts: AppShortcutsProvider {\n}\n\n"
       "struct OrphanShortcuts {\n}\n"},
      {"ActionExtension/Info.plist",
       "<dict>\n  <key>NSExtensionJavaScriptPreprocessingFile</key>\n"
       "  <string>Action</string>\n</dict>\n"},
      {"ActionExtension/Action.js",
       "var Action = function() {};\nAction.prototype = {\n  run: function(args) {},\n"
       "  finalize: function(args) {},\n  orphanStep: function(args) {}\n};\n"
       "var ExtensionPreprocessingJS = new Action;\n"},
  };
  EXPECT_EQ(dead_in(files), (std::vector<std::string>{"orphanStep", "OrphanShortcuts"}));
}

// The methods of a class Django's settings name by a dotted string are used (Django calls
// `get_help_text` of a password validator); those of a class no setting names are dead.
TEST(DeadCode, MethodsOfClassesSettingsNameAreUsed) {
  const Files files = {
      {"site/manage.py", ""},
      {"site/site/__init__.py", ""},
      {"site/site/settings.py",
       "AUTH_PASSWORD_VALIDATORS = [\n    {\"NAME\": \"accounts.validators.LengthValidator\"},\n"
       "]\nMIDDLEWARE = [\"accounts.middleware.Timing\"]\n"},
      {"site/accounts/__init__.py", ""},
      {"site/accounts/validators.py",
       "class LengthValidator:\n    def validate(self, password, user=None):\n        pass\n\n"
       "    def get_help_text(self):\n        return ''\n\n\nclass OrphanValidator:\n"
       "    def validate(self, password):\n        pass\n"},
      {"site/accounts/middleware.py",
       "class Timing:\n    def process_view(self, request, view, args, kwargs):\n        pass\n"},
  };
  EXPECT_EQ(dead_in(files), (std::vector<std::string>{"OrphanValidator", "validate"}));
}

// A module a Nuxt configuration aliases in place of a package is loaded by that path: its exports
// are used; another module's are dead.
TEST(DeadCode, ModulesANuxtAliasNamesAreUsed) {
  const Files files = {
      {"nuxt.config.ts",
       "export default defineNuxtConfig({\n  alias: {\n    semver: resolve('./mocks/semver'),\n"
       "  },\n})\n"},
      {"mocks/semver.ts", "export default class SemVer {\n}\n"},
      {"mocks/other.ts", "export default class OrphanMock {\n}\n"},
  };
  EXPECT_EQ(dead_in(files), std::vector<std::string>{"OrphanMock"});
}

}  // namespace
}  // namespace talmeq_ostrel::tools
