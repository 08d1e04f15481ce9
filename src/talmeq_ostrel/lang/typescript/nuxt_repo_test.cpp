// Nuxt applications in small indexed repositories: imports through the aliases of Nuxt and of
// the config.

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::lang::typescript {
namespace {

using V = std::vector<std::string>;

TEST(NuxtRepo, AliasesResolveFromTheSourceFolderAndTheApplicationFolder) {
  plovet::testing::IndexedRepo repo({
      // Nuxt 4 layout: the source folder is app/.
      {"nuxt.config.ts",
       "import { createResolver } from 'nuxt/kit'\n"
       "const { resolve } = createResolver(import.meta.url)\n"
       "export default defineNuxtConfig({\n"
       "  alias: {\n"
       "    'change-case': 'scule',\n"
       "    'semver': resolve('./mocks/semver'),\n"
       "    '#lib': './lib',\n"
       "  },\n"
       "})\n"},
      {"app/app.vue", "<template><div /></template>\n"},
      {"app/constants/index.ts", "export const A = 1\n"},
      {"app/utils/time.ts", "export function now() { return 1 }\n"},
      {"shared/types.ts", "export interface T { a: number }\n"},
      {"config/emojis.ts", "export const E = []\n"},
      {"lib/x.ts", "export const X = 1\n"},
      {"mocks/semver.ts", "export const S = 1\n"},
      {"app/pages/index.vue",
       "<script setup lang=\"ts\">\n"
       "import { A } from '~/constants'\n"
       "import { now } from '@/utils/time'\n"
       "import { E } from '~~/config/emojis'\n"
       "import type { T } from '#shared/types'\n"
       "import { X } from '#lib/x'\n"
       "import { S } from 'semver'\n"
       "import { kebab } from 'change-case'\n"
       "import { ref } from 'vue'\n"
       "</script>\n"},
      {"tests/time.test.ts", "import { now } from '~/utils/time'\n"},
      // A Nuxt 3 application in a folder of its own: its source folder is its folder.
      {"web/nuxt.config.ts", "export default defineNuxtConfig({})\n"},
      {"web/composables/user.ts", "export const useUser = () => 1\n"},
      {"web/components/Card.vue",
       "<script setup>\nimport { useUser } from '~/composables/user'\n"
       "import { A } from '@@/missing'\n</script>\n"},
  });
  EXPECT_EQ(repo.imports_of("app/pages/index.vue"),
            (V{"~/constants -> app/constants/index.ts", "@/utils/time -> app/utils/time.ts",
               "~~/config/emojis -> config/emojis.ts", "#shared/types -> shared/types.ts",
               "#lib/x -> lib/x.ts", "semver -> mocks/semver.ts", "change-case -> -", "vue -> -"}));
  EXPECT_EQ(repo.imports_of("tests/time.test.ts"), V{"~/utils/time -> app/utils/time.ts"});
  EXPECT_EQ(repo.imports_of("web/components/Card.vue"),
            (V{"~/composables/user -> web/composables/user.ts", "@@/missing -> -"}));
  auto answer = repo.query("get-file-imports", {{"path", "web/components/Card.vue"}});
  // An alias whose file is missing names no package.
  EXPECT_EQ(answer["imports"][1]["external"], false) << answer.dump();
}

// The application of the auto-import tests: components, composables, utilities and server
// utilities used without an import.
plovet::testing::RepoFiles auto_import_app() {
  return {
      {"nuxt.config.ts",
       "export default defineNuxtConfig({\n"
       "  imports: {\n    dirs: ['./composables/masto'],\n  },\n})\n"},
      {"app/app.vue", "<template><NuxtPage /></template>\n"},
      {"app/components/status/Card.vue", "<template><div /></template>\n"},
      {"app/components/nav/index.vue", "<template><nav /></template>\n"},
      // A component is used as a tag: a type or a comment of its name is no use.
      {"app/components/Emoji.vue", "<template><i /></template>\n"},
      // Only what a file exports is imported: not the names local to its functions, which ctags
      // gives no scope after a multi-line return in an arrow function.
      {"app/composables/user.ts",
       "export function useUser() {\n  const saved = computed(() => {\n    const c = a.value\n"
       "    return c.x !== b.x\n      || c.y !== b.y\n  })\n\n  const token = 1\n"
       "  return token\n}\n"},
      {"app/composables/masto/relationship.ts", "export function useRelationship() {}\n"},
      {"app/utils/time.ts", "export function formatTime() {}\n"},
      // A member of that name elsewhere (clock.formatDate()), a string or a comment is no use.
      {"app/utils/date.ts", "export function formatDate() {}\nexport function update() {}\n"},
      {"server/utils/db.ts", "export function useDb() {}\n"},
      {"server/api/users.get.ts", "export default defineEventHandler(() => useDb())\n"},
      {"app/pages/index.vue",
       "<script setup lang=\"ts\">\n"
       "const user = useUser()\n"
       "const r = useRelationship()\n"
       "const emit = defineEmits(['update']) // update() on change\n"
       "const {\n  formatDate,\n} = useClock()\n"
       "formatDate()\n"
       "const list: Emoji[] = []\n"
       "const model = computed({\n  update() {\n    return 1\n  },\n})\n"
       "</script>\n"
       "<template>\n"
       "  <StatusCard />\n"
       "  <lazy-nav />\n"
       "  <span>{{ formatTime() }} {{ token }} {{ clock.formatDate() }}</span>\n"
       "  <List #item=\"{ update }\"><b @click=\"update()\" /></List>\n"
       "  <!-- not Emoji.vue -->\n"
       "</template>\n"},
      {"tests/user.test.ts", "import { it } from 'vitest'\nit('works', () => {\n  useUser()\n})\n"},
  };
}

TEST(NuxtRepo, AutoImportedNamesLinkTheirUsersToTheirFiles) {
  plovet::testing::IndexedRepo repo(auto_import_app());
  EXPECT_EQ(repo.imports_of("app/pages/index.vue"),
            (V{"#imports/useUser -> app/composables/user.ts",
               "#imports/useRelationship -> app/composables/masto/relationship.ts",
               "#components/StatusCard -> app/components/status/Card.vue",
               "#components/Nav -> app/components/nav/index.vue",
               "#imports/formatTime -> app/utils/time.ts"}));
  EXPECT_EQ(repo.imports_of("server/api/users.get.ts"), V{"#imports/useDb -> server/utils/db.ts"});
  auto tests = repo.query("get-tests-for", {{"path", "app/composables/user.ts"}});
  EXPECT_EQ(tests["tests"].size(), 1u) << tests.dump();
  EXPECT_EQ(tests["tests"][0]["path"], "tests/user.test.ts") << tests.dump();
  // The component is used: its symbol, named after its file, is not dead code.
  auto dead = repo.query("get-dead-code");
  for (const auto& d : dead["symbols"]) EXPECT_NE(d["name"], "Card") << dead.dump();
}

TEST(NuxtRepo, ARefreshOfTheUsingFileLinksItsUsesAgain) {
  plovet::testing::IndexedRepo repo(auto_import_app());
  plovet::testing::write_file(repo.path() / "tests/user.test.ts",
                              "import { it } from 'vitest'\nit('works', () => {\n  useUser()\n"
                              "  formatTime()\n})\n");
  talmeq_ostrel::indexer::refresh_locked(repo.path());
  EXPECT_EQ(repo.imports_of("tests/user.test.ts"),
            (V{"vitest -> -", "#imports/useUser -> app/composables/user.ts",
               "#imports/formatTime -> app/utils/time.ts"}));
  EXPECT_EQ(repo.imports_of("server/api/users.get.ts"), V{"#imports/useDb -> server/utils/db.ts"});
}

TEST(NuxtRepo, ServerFilesAndPagesAreRoutes) {
  plovet::testing::IndexedRepo repo(auto_import_app());
  V found;
  auto answer = repo.query("get-api-endpoints");
  for (const auto& e : answer["endpoints"])
    found.push_back(e["method"].get<std::string>() + " " + e["path"].get<std::string>() + " " +
                    e["file"].get<std::string>() + " " + e["framework"].get<std::string>());
  EXPECT_EQ(found,
            (V{"GET / app/pages/index.vue nuxt", "GET /api/users server/api/users.get.ts nuxt"}));
}

}  // namespace
}  // namespace talmeq_ostrel::lang::typescript
