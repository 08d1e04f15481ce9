// The parents of TypeScript classes and interfaces read from the source, alone and in the type
// hierarchy of a small repository.

#include "talmeq_ostrel/lang/typescript/symbols.hpp"

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::lang::typescript {
namespace {

using V = std::vector<std::string>;

// "line kind name: parents" of each declaration read.
V heritage(std::string_view text) {
  V out;
  for (const auto& h : read_heritage(text)) {
    std::string parents;
    // Parents join with commas and no leading one, so {"B", "C"} gives "B,C". An unnamed class
    // leaves a blank between kind and colon, as in "1 class : Controller".
    for (const auto& p : h.parents) parents += (parents.empty() ? "" : ",") + p;
    out.push_back(std::to_string(h.line) + " " + h.kind + " " + h.name + ": " + parents);
  }
  return out;
}

TEST(TypeScriptHeritage, ExtendsAndImplementsListsAsWritten) {
  struct Case {
    std::string_view text;
    V found;
  };
  // The cases check that an extends inside a type parameter list ("T extends object", "G<T extends
  // X>") starts no clause, and that Mixin(Base) keeps Mixin while (Foo as any) gives nothing. They
  // also check that lines in a block comment or template literal are skipped, and that a trailing
  // // comment and a { on the next line still end the head.
  const Case cases[] = {
      {"export class App extends React.Component<P, S> {}\n", {"1 class App: React.Component"}},
      {"interface A extends B, C {\n  x: number;\n}\n", {"1 interface A: B,C"}},
      {"export interface Rect\n  extends Shape<{ a: 1 }>,\n    ns.Named {\n}\n",
       {"1 interface Rect: Shape,ns.Named"}},
      {"export abstract class W<T extends object = {}> extends Base implements I, J {}\n",
       {"1 class W: Base,I,J"}},
      {"export default class extends Controller {\n  connect() {}\n}\n", {"1 class : Controller"}},
      {"class Z extends Mixin(Base) {}\nclass Y extends (Foo as any) {}\n", {"1 class Z: Mixin"}},
      {"export interface G<T extends X> {}\nclass Plain {}\n", {}},
      {"/*\nclass Old extends Base {}\n*/\nconst s = `\ninterface I extends J {}\n`;\n", {}},
      {"class K extends Base // the base\n{\n}\n", {"1 class K: Base"}},
      // A utility type gives the type it wraps, through any depth of wrapping.
      {"interface P extends Partial<Options>, Readonly<ns.Base> {}\n",
       {"1 interface P: Options,ns.Base"}},
      {"interface Q extends Omit<Pick<User, 'id'>, 'x'>, Required<Array<T>> {}\n",
       {"1 interface Q: User,Array"}},
  };
  // Streaming the text names the failing input in the message.
  for (const auto& c : cases) EXPECT_EQ(heritage(c.text), c.found) << c.text;
}

TEST(TypeScriptHeritage, ParentsInTheTypeHierarchy) {
  plovet::testing::IndexedRepo repo({
      {"src/App.tsx",
       "import * as React from \"react\";\n\n"
       "export class App extends React.Component<Props, State> {\n"
       "  render() {\n    return null;\n  }\n}\n"},
      {"src/shapes.ts",
       "export interface Shape {\n  id: string;\n}\n\nexport interface Named {\n  name: "
       "string;\n}\n\n"
       "export interface Rect\n  extends Shape,\n    Named {\n  width: number;\n}\n"},
      {"src/controllers/hello_controller.ts",
       "import { Controller } from \"@hotwired/stimulus\";\n\n"
       "export default class extends Controller {\n  connect() {}\n}\n"},
  });
  auto related = [&](const char* fqn, const char* direction) {
    return repo.related(fqn, direction);
  };
  // React.Component is declared nowhere in the repository, so it is reported as external.
  EXPECT_EQ(related("App", "ancestors"), V{"React.Component (external)"});
  // Both parents of the head that runs over three lines are found, qualified by the file's path as
  // src.shapes.
  EXPECT_EQ(related("Rect", "ancestors"), (V{"src.shapes.Shape", "src.shapes.Named"}));
  EXPECT_EQ(related("Shape", "descendants"), V{"src.shapes.Rect"});
  // The unnamed default-exported class is looked up as hello_controller, its file's name, and its
  // parent comes from a package import, so it is external.
  EXPECT_EQ(related("hello_controller", "ancestors"), V{"Controller (external)"});
}

}  // namespace
}  // namespace talmeq_ostrel::lang::typescript
