#include "plovet/core/workflow/helpers.hpp"

#include "plovet/core/layout.hpp"

namespace plovet::core::workflow::helpers {

namespace {

struct NextSteps {
  std::string_view workflow;
  std::vector<std::string> steps;
};

// "<what>: diduvoder <command> --stage=1". The stage is named: a bare command would resume a
// run of that workflow recorded earlier, or land on its Complete stage, instead of starting it.
std::string step(std::string_view what, std::string_view command) {
  return std::string(what) + ": " + layout::stage_command(command, 1);
}

// The spec-driven path runs specify -> (clarify) -> plan -> tasks -> (analyze) -> implement ->
// review and tests; each completed workflow points at the one after it.
const std::vector<NextSteps>& next_steps_table() {
  static const std::vector<NextSteps> table = {
      {"specify",
       {"Review spec.md and checklists/requirements.md in the feature folder",
        step("Resolve open questions", "clarify"),
        step("Then create the implementation plan", "plan")}},
      {"clarify",
       {"Check that spec.md records every answer given",
        step("Create the implementation plan", "plan")}},
      {"plan",
       {"Review plan.md and the design documents in the feature folder",
        step("Break the plan into tasks", "tasks")}},
      {"tasks",
       {"Review tasks.md: order, dependencies and parallel markers",
        step("Optionally check consistency across spec, plan and tasks", "analyze"),
        step("Start the implementation", "implement")}},
      {"checklist",
       {"Work through the open items of the generated checklist",
        "Update spec.md or plan.md where a checklist item fails"}},
      {"analyze",
       {"Resolve the critical and high findings of the analysis report",
        step("Start or continue the implementation", "implement")}},
      {"implement",
       {step("Review the changes", "review"), step("Complete the test coverage", "tests")}},
      {"analyze-project",
       {"Review the analysis report and the final artifacts in the analysis folder",
        "Use the generated specifications to plan the modernization"}},
      {"deepwiki",
       {"Review the generated pages in the wiki directory, starting from index.md",
        "Commit the wiki once the user has approved it"}},
  };
  return table;
}

}  // namespace

std::vector<std::string> get_next_steps(std::string_view workflow_name) {
  for (const auto& entry : next_steps_table()) {
    if (entry.workflow == workflow_name) return entry.steps;
  }
  return {};
}

std::vector<std::string_view> workflows_with_next_steps() {
  std::vector<std::string_view> names;
  for (const auto& entry : next_steps_table()) names.push_back(entry.workflow);
  return names;
}

}  // namespace plovet::core::workflow::helpers
