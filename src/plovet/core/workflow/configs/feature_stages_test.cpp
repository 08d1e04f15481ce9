/*
 * Builds a two-stage table from the feature builders and checks through expect_stage_rows that
 * both stages need the folder and carry the folder guard before the state guard, and that only the
 * first leads on while the second is terminal.
 */
#include "plovet/core/workflow/configs/feature_stages.hpp"

#include <gtest/gtest.h>

#include "support/stage_rows.hpp"

namespace plovet::core::workflow::configs::feature_stages {
namespace {

TEST(FeatureStages, BuildFolderStagesWithTheFolderGuardFirst) {
  const definitions::WorkflowConfig table({
      .name = "demo",
      .initial_stage = "01-a",
      .stages = {feature_stage(1, "01-a", "A", "02-b"), final_feature_stage(2, "02-b", "B")},
  });
  // Guard names are compared in order, so swapping the two guards in _feature_guards would fail
  // this test.
  const std::vector<std::string> guards = {"requires_folder_exists", "requires_state_exists"};
  // The expected row of stage 2 leaves next_states out, just as final_feature_stage sets none.
  plovet::testing::expect_stage_rows(table, {
                                                {.stage_num = 1,
                                                 .id = "01-a",
                                                 .fragment = "01-a",
                                                 .title = "A",
                                                 .guard_names = guards,
                                                 .next_states = {{"default", "02-b"}},
                                                 .requires_folder = true},
                                                {.stage_num = 2,
                                                 .id = "02-b",
                                                 .fragment = "02-b",
                                                 .title = "B",
                                                 .guard_names = guards,
                                                 .requires_folder = true,
                                                 .is_terminal = true},
                                            });
}

}  // namespace
}  // namespace plovet::core::workflow::configs::feature_stages
