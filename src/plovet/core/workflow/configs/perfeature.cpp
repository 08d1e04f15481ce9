/*
 * Builds the eight per-feature workflow tables. Each is held in a function-local static that is
 * constructed on the first call and returned by reference on every later one, so a caller can
 * build only the table it asks for. The six sequential workflows are chains of feature_stage
 * entries ending in a final_feature_stage. Review and tests are two iteration stages whose default
 * transitions point at each other, so those loops have no terminal stage and end only through the
 * iteration guard.
 */
#include "plovet/core/workflow/configs/perfeature.hpp"

#include <string>
#include <utility>
#include <vector>

#include "plovet/core/workflow/configs/feature_stages.hpp"
#include "plovet/core/workflow/guards.hpp"

namespace plovet::core::workflow::configs::perfeature {

namespace {

namespace defs = plovet::core::workflow::definitions;
namespace guards = plovet::core::workflow::guards;

using defs::Guard;
using defs::StageDefinition;
using defs::WorkflowFields;
using feature_stages::feature_stage;
using feature_stages::final_feature_stage;

// The bound on an iterative workflow's loop; the name only enters the error message.
std::vector<Guard> _iteration_guards(const std::string& workflow_name) {
  // The single guard of each loop stage; without it nothing in the table ends the alternation
  // between the two stages.
  return {guards::requires_max_iterations_not_exceeded(workflow_name)};
}

// A stage of the review or tests loop; it needs no feature folder.
StageDefinition iteration_stage(int stage_num, const std::string& id, std::string title,
                                const std::string& workflow_name, std::string next_id) {
  // Sets requires_folder to false, so a review or tests run needs no feature folder; the guard
  // list holds only the iteration bound.
  return {.id = id,
          .stage_num = stage_num,
          .fragment = id,
          .title = std::move(title),
          .guards = _iteration_guards(workflow_name),
          .next_states = {{"default", std::move(next_id)}},
          .requires_folder = false};
}

}  // namespace

const WorkflowConfig& CLARIFY_WORKFLOW() {
  // A function-local static is initialized once even with concurrent callers; if the constructor
  // throws, the next call tries again, so a malformed table fails on every access rather than
  // once.
  static const WorkflowConfig table(WorkflowFields{
      .name = "clarify",
      .initial_stage = "01-initialization",
      .stages = {feature_stage(1, "01-initialization", "Initialization", "02-analyze"),
                 feature_stage(2, "02-analyze", "Analyze Requirements", "03-complete"),
                 final_feature_stage(3, "03-complete", "Complete")},
      .description = "Clarify requirements and resolve ambiguities",
  });
  return table;
}

const WorkflowConfig& PLAN_WORKFLOW() {
  static const WorkflowConfig table(WorkflowFields{
      .name = "plan",
      .initial_stage = "01-initialization",
      .stages = {feature_stage(1, "01-initialization", "Initialization", "02-setup"),
                 feature_stage(2, "02-setup", "Setup", "03-research"),
                 feature_stage(3, "03-research", "Research & Initial Plan", "04-design"),
                 final_feature_stage(4, "04-design", "Design")},
      .description = "Create implementation plan for a feature",
  });
  return table;
}

const WorkflowConfig& TASKS_WORKFLOW() {
  static const WorkflowConfig table(WorkflowFields{
      .name = "tasks",
      .initial_stage = "01-initialization",
      .stages = {feature_stage(1, "01-initialization", "Initialization", "02-setup"),
                 feature_stage(2, "02-setup", "Setup", "03-generate"),
                 feature_stage(3, "03-generate", "Generate Tasks", "04-complete"),
                 final_feature_stage(4, "04-complete", "Complete")},
      .description = "Generate task breakdown from specifications",
  });
  return table;
}

const WorkflowConfig& IMPLEMENT_WORKFLOW() {
  static const WorkflowConfig table(WorkflowFields{
      .name = "implement",
      .initial_stage = "01-initialization",
      .stages = {feature_stage(1, "01-initialization", "Initialization", "02-setup"),
                 feature_stage(2, "02-setup", "Setup", "03-load-context"),
                 feature_stage(3, "03-load-context", "Load Context", "04-execute"),
                 feature_stage(4, "04-execute", "Execute Implementation", "05-complete"),
                 final_feature_stage(5, "05-complete", "Complete")},
      .description = "Implement a feature with guidance",
  });
  return table;
}

const WorkflowConfig& CHECKLIST_WORKFLOW() {
  static const WorkflowConfig table(WorkflowFields{
      .name = "checklist",
      .initial_stage = "01-initialization",
      .stages = {feature_stage(1, "01-initialization", "Initialization", "02-clarify"),
                 feature_stage(2, "02-clarify", "Clarify Requirements", "03-generate"),
                 final_feature_stage(3, "03-generate", "Generate Checklist")},
      .description = "Generate quality checklist for a feature",
  });
  return table;
}

const WorkflowConfig& ANALYZE_WORKFLOW() {
  // Unlike the other sequential workflows this one starts at 01-setup, not 01-initialization, and
  // initial_stage must name that id.
  static const WorkflowConfig table(WorkflowFields{
      .name = "analyze",
      .initial_stage = "01-setup",
      .stages = {feature_stage(1, "01-setup", "Setup", "02-detection"),
                 feature_stage(2, "02-detection", "Inconsistency Detection", "03-report"),
                 final_feature_stage(3, "03-report", "Generate Report")},
      .description = "Cross-artifact consistency analysis",
  });
  return table;
}

const WorkflowConfig& REVIEW_WORKFLOW() {
  // 01-review leads to 02-remediation and 02-remediation back to 01-review; the name "review"
  // passed to each stage appears in the guard's error message when the limit is reached.
  static const WorkflowConfig table(WorkflowFields{
      .name = "review",
      .initial_stage = "01-review",
      .stages = {iteration_stage(1, "01-review", "Deep Review", "review", "02-remediation"),
                 iteration_stage(2, "02-remediation", "Remediation", "review", "01-review")},
      .description = "Iterative code review and remediation until clean",
  });
  return table;
}

const WorkflowConfig& TESTS_WORKFLOW() {
  // Same loop as review: 01-coverage-review and 02-implement-tests name each other as their next
  // stage.
  static const WorkflowConfig table(WorkflowFields{
      .name = "tests",
      .initial_stage = "01-coverage-review",
      .stages = {iteration_stage(1, "01-coverage-review", "Coverage Review", "tests",
                                 "02-implement-tests"),
                 iteration_stage(2, "02-implement-tests", "Implement Tests", "tests",
                                 "01-coverage-review")},
      .description = "Iterative test implementation until coverage target is met",
  });
  return table;
}

}  // namespace plovet::core::workflow::configs::perfeature
