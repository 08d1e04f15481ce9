/*
 * Checks the `specify` table against its expected rows and runs its guards and transitions against
 * hand-built contexts. The guard tests go through failed_guard_types, which reduces a stage's
 * failures to their error types, so each case compares only which guards failed and in what order.
 * The feature-stage cases also use a temporary folder on disk, because those guards accept a real
 * feature_dir even when the context's flags say false.
 */
#include "plovet/core/workflow/configs/specify.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/stage_rows.hpp"
#include "support/test_support.hpp"

namespace plovet::core::workflow::configs::specify {
namespace {

using base::Value;

// Guard names expected on each stage inside the feature folder (stages 4 to 6), in the order the
// guards run.
const std::vector<std::string> FS = {"requires_folder_exists", "requires_state_exists"};

TEST(SpecifyTable, MatchesItsStageRows) {
  const WorkflowConfig& table = SPECIFY_WORKFLOW();
  EXPECT_EQ(table.name(), "specify");
  EXPECT_EQ(table.initial_stage(), "01-initialization");
  EXPECT_EQ(table.description(), "Create feature specifications through structured stages");
  plovet::testing::expect_stage_rows(table,
                                     {
                                         {.stage_num = 1,
                                          .id = "01-initialization",
                                          .fragment = "01-initialization",
                                          .title = "Initialization",
                                          .guard_names = {},
                                          .next_states = {{"default", "02-input-collection"}}},
                                         {.stage_num = 2,
                                          .id = "02-input-collection",
                                          .fragment = "02-input-collection",
                                          .title = "Input Collection",
                                          .guard_names = {},
                                          .next_states = {{"default", "03-branch-setup"}}},
                                         {.stage_num = 3,
                                          .id = "03-branch-setup",
                                          .fragment = "03-branch-setup",
                                          .title = "Branch Setup",
                                          .guard_names = {"requires_feature"},
                                          .next_states = {{"default", "04-generate-spec"}},
                                          .creates_folder = true},
                                         {.stage_num = 4,
                                          .id = "04-generate-spec",
                                          .fragment = "04-generate-spec",
                                          .title = "Generate Specification",
                                          .guard_names = FS,
                                          .next_states = {{"default", "05-validate-spec"}},
                                          .requires_folder = true},
                                         {.stage_num = 5,
                                          .id = "05-validate-spec",
                                          .fragment = "05-validate-spec",
                                          .title = "Validate Specification",
                                          .guard_names = FS,
                                          .next_states = {{"default", "06-complete"}},
                                          .requires_folder = true},
                                         {.stage_num = 6,
                                          .id = "06-complete",
                                          .fragment = "06-complete",
                                          .title = "Complete",
                                          .guard_names = FS,
                                          .requires_folder = true,
                                          .is_terminal = true},
                                     });
}

// Dereferences the stage lookup directly, so it expects a stage number that exists in the table (1
// to 6). Error types come back in guard-list order, the order the cases list them.
std::vector<std::string> failed_guard_types(int stage_num, const Value& context) {
  std::vector<std::string> types;
  for (const auto& failure :
       SPECIFY_WORKFLOW().get_stage_by_num(stage_num)->validate_guards(context)) {
    types.push_back(failure.guard->error_type);
  }
  return types;
}

TEST(SpecifyTable, FirstTwoStagesRunWithoutAnyFeature) {
  for (int num : {1, 2}) {
    EXPECT_TRUE(failed_guard_types(num, Value::object()).empty());
    // Even a context saying the folder and state are missing must not fail stages 1 and 2, since
    // they carry no guards.
    EXPECT_TRUE(failed_guard_types(
                    num, {{"folder_exists", false}, {"state_exists", false}, {"feature_dir", ""}})
                    .empty());
  }
}

TEST(SpecifyTable, BranchSetupNeedsANonBlankFeature) {
  struct Case {
    Value context;
    std::vector<std::string> failed;
  };
  // An absent, empty or whitespace-only feature fails the single guard of stage 3, and the third
  // case's whitespace includes an ideographic space, so blankness is judged beyond ASCII. A named
  // feature passes although folder and state are missing, because stage 3 has not created them
  // yet.
  const Case cases[] = {
      {Value::object(), {"Missing --feature"}},
      {{{"feature", ""}}, {"Missing --feature"}},
      {{{"feature", " \t\n\u3000"}}, {"Missing --feature"}},
      {{{"feature", "User login"}, {"folder_exists", false}, {"state_exists", false}}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failed_guard_types(3, c.context), c.failed) << c.context.dump();
}

TEST(SpecifyTable, LaterStagesNeedTheFeatureFolderAndItsState) {
  plovet::testing::TempDir feature;
  plovet::testing::write_file(feature / ".state/state.json", "{}");
  struct Case {
    Value context;
    std::vector<std::string> failed;
  };
  // Both guards run and report independently: with both flags false and an empty directory, both
  // fail in list order, while setting folder_exists alone leaves only the state guard failing. The
  // third case passes with both flags false because feature_dir points at the folder holding
  // .state/state.json written above.
  const Case cases[] = {
      {{{"folder_exists", false}, {"state_exists", false}, {"feature_dir", ""}},
       {"Feature folder not found", "State not initialized"}},
      {{{"folder_exists", true}, {"state_exists", false}, {"feature_dir", ""}},
       {"State not initialized"}},
      {{{"folder_exists", false},
        {"state_exists", false},
        {"feature_dir", feature.path().string()}},
       {}},
  };
  for (int num : {4, 5, 6}) {
    for (const auto& c : cases)
      EXPECT_EQ(failed_guard_types(num, c.context), c.failed) << num << c.context.dump();
  }
}

TEST(SpecifyTable, EachStageLeadsToTheNextWhateverTheScope) {
  const auto& stages = SPECIFY_WORKFLOW().stages();
  // Scopes "" and "C" count as A, and every non-terminal stage has only a default transition, so
  // all four scopes must give the same successor: the next stage in list order.
  for (const char* scope : {"A", "B", "", "C"}) {
    const Value context = {{"scope", scope}};
    for (std::size_t i = 0; i + 1 < stages.size(); ++i) {
      EXPECT_EQ(stages[i].get_next_state(context), stages[i + 1].id)
          << stages[i].id << " " << scope;
    }
    // The last stage is terminal, so it has no successor for any scope.
    EXPECT_FALSE(stages.back().get_next_state(context).has_value());
  }
}

}  // namespace
}  // namespace plovet::core::workflow::configs::specify
