// Next.js route handlers and API routes are the project's endpoints, with paths from folders.

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/tools/table.hpp"

namespace talmeq_ostrel::tools {
namespace {

using plovet::testing::write_file;
using V = std::vector<std::string>;

// Six files cover both routers: app/ route.ts files, where each exported method name is an
// endpoint, and pages/api files, whose default export answers any method. page.tsx and
// pages/about.tsx are no API routes, so neither adds a row.
TEST(NextRoutes, RouteHandlersAndApiRoutesByFolder) {
  plovet::testing::TempDir dir;
  write_file(dir.path() / "app/api/revalidate/route.ts",
             "import { NextRequest } from 'next/server';\n\n"
             "export async function POST(req: NextRequest) {\n  return Response.json({});\n}\n");
  write_file(dir.path() / "app/(shop)/product/[handle]/route.ts",
             "export const GET = async () => new Response('x');\n"
             "function update() {}\nexport { update as PUT, update as PATCH };\n");
  write_file(dir.path() / "app/(shop)/product/[handle]/page.tsx",
             "export default function Page() { return null; }\n");
  write_file(dir.path() / "src/pages/api/hello.ts",
             "export default function handler(req, res) {\n  res.json({});\n}\n");
  write_file(dir.path() / "src/pages/api/users/index.js",
             "export default async (req, res) => { res.end(); };\n");
  write_file(dir.path() / "src/pages/about.tsx", "export default function About() {}\n");
  // The index is refreshed before the database is opened, so the tool sees the files just written.
  indexer::refresh_locked(dir.path());

  auto db = store::Db::open(dir.path(), false);
  const engine::Tool* tool = engine::find_tool("get-api-endpoints");
  // The tool is called with an empty argument object, and every endpoint is expected back.
  Value all = engine::call(*tool, {db, dir.path()}, engine::args_from_json(*tool, Value::object()));
  V found;
  for (const auto& e : all["endpoints"])
    found.push_back(e["method"].get<std::string>() + " " + e["path"].get<std::string>() + " " +
                    e["handler"].get<std::string>() + " " + e["file"].get<std::string>() + ":" +
                    std::to_string(e["line"].get<int>()) + " " + e["framework"].get<std::string>());
  // Sorting makes the comparison independent of the order the tool lists endpoints in.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (V{
                       "ANY /api/hello handler src/pages/api/hello.ts:1 nextjs",
                       "ANY /api/users <anonymous> src/pages/api/users/index.js:1 nextjs",
                       "GET /product/[handle] GET app/(shop)/product/[handle]/route.ts:1 nextjs",
                       "PATCH /product/[handle] update app/(shop)/product/[handle]/route.ts:3 "
                       "nextjs",
                       "POST /api/revalidate POST app/api/revalidate/route.ts:3 nextjs",
                       "PUT /product/[handle] update app/(shop)/product/[handle]/route.ts:3 nextjs",
                   }));
}

}  // namespace
}  // namespace talmeq_ostrel::tools
