// Nuxt's file-system routes: server endpoints by their place and method suffix, pages by their
// place.

#include "talmeq_ostrel/lang/typescript/nuxt_routes.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::lang::typescript {
namespace {

using V = std::vector<std::string>;

// "METHOD path handler line framework" of each route the file makes.
V found(std::string_view path, std::string_view language, std::string_view text) {
  V out;
  // Language "vue" picks the page rules, and any other language the server rules.
  auto made = language == "vue" ? nuxt_page_routes(path, text) : nuxt_server_routes(path, text);
  for (const auto& r : made)
    out.push_back(r.method + " " + r.path + " " + r.handler + " " + std::to_string(r.line) + " " +
                  r.framework);
  return out;
}

TEST(NuxtRoutes, ServerFilesAndPagesByTheirPlace) {
  const std::string handler = "import { x } from 'y'\nexport default defineEventHandler(() => 1)\n";
  struct Case {
    std::string_view path;
    std::string_view language;
    std::string text;
    V routes;
  };
  const Case cases[] = {
      {"server/api/list-servers.ts",
       "typescript",
       handler,
       {"ANY /api/list-servers <anonymous> 2 nuxt"}},
      {"server/api/[server]/oauth/[origin].ts",
       "typescript",
       handler,
       {"ANY /api/[server]/oauth/[origin] <anonymous> 2 nuxt"}},
      {"server/api/users/index.get.ts",
       "typescript",
       handler,
       {"GET /api/users <anonymous> 2 nuxt"}},
      {"server/api/users/[id].post.ts",
       "typescript",
       "export default createUser\n",
       {"POST /api/users/[id] createUser 1 nuxt"}},
      {"web/server/routes/feed.xml.ts",
       "typescript",
       handler,
       {"ANY /feed.xml <anonymous> 2 nuxt"}},
      {"server/routes/index.ts", "javascript", handler, {"ANY / <anonymous> 2 nuxt"}},
      // Helpers beside the handlers export no default handler; other server files are no route.
      {"server/api/_helpers.ts", "typescript", "export function h() {}\n", {}},
      {"server/utils/shared.ts", "typescript", handler, {}},
      {"app/pages/index.vue", "vue", "<template />\n", {"GET / index 1 nuxt"}},
      {"app/pages/[[lang]]/@[account]/[status].vue",
       "vue",
       "",
       {"GET /[[lang]]/@[account]/[status] [status] 1 nuxt"}},
      {"pages/(auth)/login.client.vue", "vue", "", {"GET /login login 1 nuxt"}},
      {"app/components/Page.vue", "vue", "", {}},
  };
  // Whole route lists are compared, and the path is printed when a case fails.
  for (const auto& c : cases) EXPECT_EQ(found(c.path, c.language, c.text), c.routes) << c.path;
}

}  // namespace
}  // namespace talmeq_ostrel::lang::typescript
