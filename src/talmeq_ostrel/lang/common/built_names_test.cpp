// The beginnings of names built at run time, read from string literals.

#include "talmeq_ostrel/lang/common/built_names.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::lang {
namespace {

TEST(BuiltNames, BeginningsWrittenBeforeAnInterpolationOrAJoin) {
  struct Case {
    std::string text;
    std::vector<std::string> beginnings;
  };
  const std::vector<Case> cases = {
      {"f = getattr(self, f'eval_{op}')\n", {"eval_*"}},
      {"handler = `on_${event}`;\n", {"on_*"}},
      {"send(\"visit_#{node.type}\")\n", {"visit_*"}},
      {"$m = \"scope_$name\";\n", {"scope_*"}},
      {"getattr(x, 'render_%s' % kind)\n", {"render_*"}},
      {"getattr(x, f'get_{field.name}_color')()\n", {"get_*_color"}},
      {"f'get_{a}_{b}'\n", {"get_*"}},
      {"getattr(x, \"handle_\" + kind)\n", {"handle_*"}},
      {"$class = 'App\\\\Ai\\\\Tools\\\\' . $file;\n", {"App\\Ai\\Tools\\*"}},
      {"$ns = 'App\\\\Values\\\\';\n", {"App\\Values\\*"}},
      // A root namespace builds a name only when joined to more; taken apart, it builds none.
      {"$class = 'App\\\\' . $name;\n", {"App\\*"}},
      {"$short = str_replace('App\\\\', '', $class);\n", {}},
      // Letters beyond ASCII belong to the name, as the identifier counts read it.
      {"getattr(x, f'prüfe_{feld}')\n", {"prüfe_*"}},
      {"send(\"получить_#{name}\")\n", {"получить_*"}},
      // No beginning: a whole name, a word without "_", too short, no join, not a namespace.
      {"getattr(x, 'eval_eq')\n", {}},
      {"f'get{name}'\n", {}},
      {"f'x_{n}'\n", {}},
      {"label = 'total_'\n", {}},
      {"path = 'C:\\\\temp\\\\'\n", {}},
      {"# don't stop_{here}\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(name_beginnings(c.text), c.beginnings) << c.text;
}

TEST(BuiltNames, WhatABuiltNameMayBe) {
  struct Case {
    const char* built;
    const char* name;
    bool may_be;
  } cases[] = {
      {"eval_*", "eval_eq", true},
      {"eval_*", "evaluate", false},
      {"get_*_color", "get_name_color", true},
      {"get_*_color", "get_color", false},  // the beginning and the ending may not overlap
      {"App\\Tools\\*", "App\\Tools\\Ping", true},
      {"App\\Tools\\*", "App\\Models\\Song", false},
      {"App\\Tools\\*", "App\\Tools\\Play\\Album", false},  // a deeper namespace
      {"App\\Tools\\*", "App\\Tools\\Ping::run", false},    // a member
      {"App\\Tools\\*", "App\\Tools\\Ping.run", false},
  };
  for (const auto& c : cases) {
    auto built = BuiltName::of(c.built);
    ASSERT_TRUE(built.has_value()) << c.built;
    EXPECT_EQ(built->may_be(c.name), c.may_be) << c.built << " " << c.name;
  }
  EXPECT_FALSE(BuiltName::of("eval_eq").has_value());
}

}  // namespace
}  // namespace talmeq_ostrel::lang
