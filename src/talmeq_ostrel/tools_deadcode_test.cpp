// get-dead-code is conservative: what a runtime, a framework or a parent type may call is never
// reported, and a name used anywhere (a configuration file or a comment included) is not dead.

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "talmeq_ostrel/indexer.hpp"
#include "talmeq_ostrel/tools.hpp"

namespace talmeq_ostrel::tools {
namespace {

using plovet::testing::write_file;

// Writes one repository in Python, YAML, Java, Go and TypeScript. Each definition in it is either
// reachable by one of the conservative rules or is expected in the dead list.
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
  // only_in_config is named only here, in a YAML file; that use is enough to keep it out of the
  // dead list.
  write_file(dir / "config/jobs.yaml", "job:\n  handler: app.main.only_in_config\n");
  write_file(dir / "src/Shape.java",
             "package shapes;\n\npublic interface Shape {\n  double area();\n}\n");
  // area overrides the interface method and is called through Shape, so it is kept. perimeter and
  // unusedHelper are not, and the constructor is never reported.
  write_file(dir / "src/Circle.java",
             "package shapes;\n\npublic class Circle implements Shape {\n  public Circle() {}\n\n  "
             "@Override\n"
             "  public double area() { return 1; }\n\n  public double perimeter() { return 2; }\n\n"
             "  private void unusedHelper() {}\n}\n");
  write_file(dir / "src/Main.java",
             "package shapes;\n\npublic class Main {\n  public static void main(String[] args) {\n"
             "    Shape s = new Circle();\n    System.out.println(s.area());\n  }\n}\n");
  // Run satisfies Runner, and init and main are called by the runtime, so only orphan is expected
  // to be dead.
  write_file(dir / "cmd/run/main.go",
             "package main\n\ntype Runner interface {\n\tRun()\n}\n\ntype job struct{}\n\nfunc (j "
             "job) Run() {}\n\n"
             "func init() {}\n\nfunc main() {}\n\nfunc orphan() {}\n");
  write_file(dir / "web/widget.ts",
             "export class Panel {\n  constructor() {}\n  open() { return 1; }\n}\n");
  // Neither test function is expected among the dead symbols.
  write_file(dir / "tests/test_app.py",
             "def test_something():\n    pass\n\n\ndef helper_in_tests():\n    pass\n");
}

TEST(DeadCode, OnlyWhatNothingCanReach) {
  plovet::testing::TempDir dir;
  write_repository(dir.path());
  indexer::refresh_locked(dir.path());
  auto db = store::Db::open(dir.path(), false);
  const engine::Tool* tool = engine::find_tool("get-dead-code");
  // Called through the engine with an empty object, so every argument takes its default.
  Value dead =
      engine::call(*tool, {db, dir.path()}, engine::args_from_json(*tool, Value::object()));
  std::vector<std::string> found;
  for (const auto& s : dead["symbols"])
    found.push_back(s["file"].get<std::string>() + " " + s["name"].get<std::string>() + " " +
                    s["kind"].get<std::string>());
  // Widget is reported but not its methods, which the parent Base may call; Lonely's __repr__ is
  // kept too. cached, which has a decorator, and only_in_comment, named in a comment, are absent.
  EXPECT_EQ(found, (std::vector<std::string>{
                       "app/main.py never_called function", "app/main.py Widget class",
                       "app/main.py Lonely class", "app/main.py shout method",
                       "cmd/run/main.go orphan function", "src/Circle.java perimeter method",
                       "src/Circle.java unusedHelper method", "web/widget.ts Panel class",
                       "web/widget.ts open method"}));
  EXPECT_EQ(dead["total_count"], 9);
}

}  // namespace
}  // namespace talmeq_ostrel::tools
