// The names Nuxt gives components, and the component names a template writes.

#include "talmeq_ostrel/lang/typescript/nuxt_autoimports.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::lang::typescript::nuxt {
namespace {

using V = std::vector<std::string>;

// Folder names are joined in PascalCase before the file's, but words the file name already starts
// with are not repeated ("base/button/BaseButton.vue" gives BaseButton). An index.vue takes its
// folder's name, kebab-case becomes PascalCase, and .client is dropped.
TEST(NuxtAutoImports, ComponentNamesJoinTheFoldersOnce) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Card.vue", "Card"},
      {"status/Card.vue", "StatusCard"},
      {"status/StatusCard.vue", "StatusCard"},
      {"base/button/BaseButton.vue", "BaseButton"},
      {"base/foo/Button.vue", "BaseFooButton"},
      {"nav/index.vue", "Nav"},
      {"account/account-avatar.vue", "AccountAvatar"},
      {"settings/SettingsItem.client.vue", "SettingsItem"},
      {"common/dropdown/Dropdown.vue", "CommonDropdown"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(component_name(path), name) << path;
}

TEST(NuxtAutoImports, TemplateTagsGiveTheirShorterNames) {
  // Lowercase tags and the "a < b" text give no names. lazy-nav-bar becomes PascalCase and is
  // shortened one word at a time, while StatusCard is expected only as Card.
  EXPECT_EQ(template_component_uses("<template>\n  <StatusCard :s=\"s\" />\n  <div>a < b</div>\n"
                                    "  <lazy-nav-bar />\n</template>\n"),
            (V{"Card", "LazyNavBar", "NavBar", "Bar"}));
}

}  // namespace
}  // namespace talmeq_ostrel::lang::typescript::nuxt
