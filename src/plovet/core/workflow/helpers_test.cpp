#include "plovet/core/workflow/helpers.hpp"

#include <string>

#include <gtest/gtest.h>

#include "plovet/core/workflow/configs/registry.hpp"

namespace plovet::core::workflow::helpers {
namespace {

namespace configs = plovet::core::workflow::configs;

// Whether the workflow can reach a stage that ends it (review and tests loop instead).
bool can_complete(const definitions::WorkflowConfig& table) {
  for (const auto& stage : table.stages()) {
    if (stage.is_terminal || stage.next_states.empty()) return true;
  }
  return false;
}

TEST(NextSteps, EveryWorkflowThatCompletesSuggestsSomething) {
  for (const auto name : configs::workflow_names()) {
    const auto steps = get_next_steps(name);
    if (can_complete(*configs::get_workflow(name))) {
      EXPECT_FALSE(steps.empty()) << name;
    } else {
      EXPECT_TRUE(steps.empty()) << name;
    }
    for (const auto& step : steps) EXPECT_FALSE(step.empty()) << name;
  }
  EXPECT_TRUE(get_next_steps("no-such-workflow").empty());
  EXPECT_TRUE(get_next_steps("").empty());
}

// A suggested command must be one the front end runs as a workflow, started at its first stage.
TEST(NextSteps, SuggestedCommandsNameKnownWorkflows) {
  const std::string prefix = "diduvoder ";
  for (const auto name : configs::workflow_names()) {
    for (const auto& step : get_next_steps(name)) {
      for (auto pos = step.find(prefix); pos != std::string::npos;
           pos = step.find(prefix, pos + 1)) {
        const auto start = pos + prefix.size();
        const auto end = step.find(' ', start);
        const std::string command =
            step.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_NE(configs::get_workflow(command), nullptr) << name << ": " << step;
        EXPECT_EQ(step.substr(end == std::string::npos ? step.size() : end, 10), " --stage=1")
            << name << ": " << step;
      }
    }
  }
}

}  // namespace
}  // namespace plovet::core::workflow::helpers
