// The tools on a small Deno workspace: members imported by name and through the import map, tests
// beside the code, file-system routes, and the names of import and export lists.

#include <algorithm>

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::lang::typescript {
namespace {

using V = std::vector<std::string>;
using plovet::testing::IndexedRepo;

plovet::testing::RepoFiles workspace_repo() {
  return {
      {"deno.json",
       "{\n  \"workspace\": [\"./packages/*\", \"./www\"],\n  \"imports\": {\n"
       "    \"fresh\": \"jsr:@fresh/core@^2.0.0\",\n"
       "    \"@fresh/build-id\": \"jsr:@fresh/build-id@^1.0.0\",\n"
       "    \"preact\": \"npm:preact@^10.28.2\",\n    \"@/\": \"./www/\"\n  }\n}\n"},
      {"packages/build-id/deno.json",
       "{\n  \"name\": \"@fresh/build-id\",\n  \"exports\": { \".\": \"./mod.ts\" }\n}\n"},
      {"packages/build-id/mod.ts", "export const BUILD_ID = \"x\";\n"},
      {"packages/build-id/mod_test.ts",
       "import { BUILD_ID } from \"./mod.ts\";\n\nDeno.test(\"id\", () => {});\n"},
      {"packages/fresh/deno.jsonc",
       "{\n  // the core\n  \"name\": \"@fresh/core\",\n  \"exports\": {\n"
       "    \".\": \"./src/mod.ts\",\n    \"./runtime\": \"./src/runtime/shared.ts\",\n  },\n}\n"},
      {"packages/fresh/src/mod.ts",
       "import { BUILD_ID } from \"@fresh/build-id\";\nexport { App } from \"./app.ts\";\n"
       "export {\n  type Context,\n  type Middleware,\n} from \"./context.ts\";\n"},
      {"packages/fresh/src/app.ts",
       "import {\n  type Component,\n  h,\n} from \"preact\";\n\nexport class App {}\n\n"
       "export class PartialComp extends Component {}\n"},
      {"packages/fresh/src/context.ts",
       "export interface Context {}\n\nexport type Middleware = () => void;\n"},
      {"packages/fresh/src/runtime/shared.ts", "export const asset = (p: string) => p;\n"},
      {"packages/fresh/src/app_test.ts",
       "import { App } from \"./app.ts\";\n\nconst app = { get(_p: string, _h: unknown) {} };\n"
       "app.get(\"/test-only\", () => {});\n"},
      {"www/deno.json", "{\n  \"tasks\": {}\n}\n"},
      {"www/main.ts",
       "import { App } from \"fresh\";\nimport { asset } from \"fresh/runtime\";\n"
       "import { BUILD_ID } from \"@fresh/build-id\";\nimport { define } from \"@/utils.ts\";\n"},
      {"www/utils.ts", "export const define = { handlers: (h) => h, page: (p) => p };\n"},
      {"www/routes/index.tsx",
       "import { define } from \"../utils.ts\";\n\nexport const handler = define.handlers({\n"
       "  GET(ctx) {\n    return ctx.render();\n  },\n  async POST(ctx) {\n"
       "    return new Response(\"ok\");\n  },\n});\n\n"
       "export default define.page(function Home() {\n  return <h1>Hi</h1>;\n});\n"},
      {"www/routes/docs/[...slug].tsx",
       "export default function DocsPage() {\n  return <div />;\n}\n"},
      {"www/routes/(marketing)/about.tsx",
       "export default function About() {\n  return <p />;\n}\n"},
      {"www/routes/api/[id].ts",
       "export const handler = (req: Request) => new Response(req.url);\n"},
      {"www/routes/_app.tsx", "export default function Root() {\n  return <html />;\n}\n"},
      {"www/routes/_middleware.ts",
       "export async function handler(ctx) {\n  return await ctx.next();\n}\n"},
      {"www/routes/(_islands)/Counter.tsx",
       "export default function Counter() {\n  return <button />;\n}\n"},
  };
}

class DenoWorkspace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { repo_ = new IndexedRepo(workspace_repo()); }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  static inline IndexedRepo* repo_ = nullptr;
};

// A bare specifier naming a member, directly or through the import map, is the file the member
// exports under that sub-path; an import map entry to a folder of the repository maps into it.
TEST_F(DenoWorkspace, MembersImportedByNameResolveToTheirExports) {
  EXPECT_EQ(repo_->imports_of("www/main.ts"),
            (V{"fresh -> packages/fresh/src/mod.ts",
               "fresh/runtime -> packages/fresh/src/runtime/shared.ts",
               "@fresh/build-id -> packages/build-id/mod.ts", "@/utils.ts -> www/utils.ts"}));
  EXPECT_EQ(repo_->imports_of("packages/fresh/src/app.ts"), V{"preact -> -"});
  auto answer = repo_->query("get-file-imports", {{"path", "packages/build-id/mod.ts"}});
  V importers;
  for (const auto& i : answer["imported_by"]) importers.push_back(i["path"].get<std::string>());
  EXPECT_EQ(importers,
            (V{"packages/build-id/mod_test.ts", "packages/fresh/src/mod.ts", "www/main.ts"}))
      << answer.dump();
}

// `x_test.ts` beside `x.ts` is a test of it, and its routes are none of the API.
TEST_F(DenoWorkspace, TestsBesideTheCodeAreTestsOfIt) {
  auto tests = [&](const char* path) {
    auto answer = repo_->query("get-tests-for", {{"path", path}});
    return IndexedRepo::column(answer["tests"], "path");
  };
  EXPECT_EQ(tests("packages/build-id/mod.ts"), V{"packages/build-id/mod_test.ts"});
  EXPECT_EQ(tests("packages/fresh/src/app.ts"), V{"packages/fresh/src/app_test.ts"});
}

// The files under routes/ are endpoints by their paths; groups, special files and private groups
// are none, and what a route exports as its handler or page is used.
TEST_F(DenoWorkspace, FilesUnderRoutesAreEndpoints) {
  auto answer = repo_->query("get-api-endpoints");
  V endpoints;
  for (const auto& e : answer["endpoints"])
    endpoints.push_back(e["method"].get<std::string>() + " " + e["path"].get<std::string>() + " " +
                        e["handler"].get<std::string>() + " " + e["framework"].get<std::string>());
  std::sort(endpoints.begin(), endpoints.end());
  EXPECT_EQ(endpoints,
            (V{"ANY /api/[id] handler fresh", "GET / handler fresh", "GET /about About fresh",
               "GET /docs/[...slug] DocsPage fresh", "POST / handler fresh"}));
  auto dead = repo_->query("get-dead-code");
  V names = IndexedRepo::column(dead["symbols"], "name");
  for (const char* used : {"DocsPage", "About", "Root", "handler", "Counter"})
    EXPECT_TRUE(std::find(names.begin(), names.end(), used) == names.end()) << used;
}

// Names of import and export lists are no symbols: a parent imported from a package is not a
// type of the importing file.
TEST_F(DenoWorkspace, NamesOfImportAndExportListsAreNoSymbols) {
  auto types = repo_->query("search-symbols", {{"query", "%"}, {"kind", "type"}});
  EXPECT_EQ(IndexedRepo::column(types["symbols"], "name"), V{"Middleware"});
  EXPECT_EQ(repo_->related("packages.fresh.src.app.PartialComp", "ancestors"),
            V{"Component (external)"});
}

}  // namespace
}  // namespace talmeq_ostrel::lang::typescript
