/*
 * Checks the command-line builders against literal strings and feature_number against a table of
 * names and expected numbers.
 */
#include "plovet/core/layout.hpp"

#include <gtest/gtest.h>

namespace plovet::core::layout {
namespace {

TEST(Layout, CommandLinesBeginWithTheProgram) {
  EXPECT_EQ(command_line(""), "diduvoder");
  EXPECT_EQ(command_line("--help"), "diduvoder --help");
  EXPECT_EQ(command_line("specify --jira='PROJ-123'"), "diduvoder specify --jira='PROJ-123'");
  EXPECT_EQ(workflow_command("analyze-project"), "diduvoder analyze-project");
  EXPECT_EQ(workflow_command("a b"), "diduvoder 'a b'");  // a name from outside is one shell word
  EXPECT_EQ(stage_command("plan", 1), "diduvoder plan --stage=1");
  // The ";" forces quoting, so the workflow name stays one shell word instead of ending the
  // command.
  EXPECT_EQ(stage_command("x;rm", 12), "diduvoder 'x;rm' --stage=12");
}

TEST(Layout, FeatureNumberIsTheDigitsBeforeTheFirstDash) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> number;
  };
  // The thirteen-digit row shows that there is no limit on how many digits are taken; each
  // expected number is a prefix of its name.
  const Case cases[] = {
      {"004-user-login", "004"}, {"1-x", "1"},          {"0123456789012-long", "0123456789012"},
      {"007-", "007"},     // nothing needed after the dash
      {"003-a/b", "003"},  // what follows is not inspected
      {"main", std::nullopt},    {"003", std::nullopt}, {"-003", std::nullopt},
      {"03a-x", std::nullopt},   {"", std::nullopt},
  };
  // The name is streamed into the failure message so that a failing row can be identified.
  for (const auto& c : cases) EXPECT_EQ(feature_number(c.name), c.number) << c.name;
}

}  // namespace
}  // namespace plovet::core::layout
