#include "plovet/core/workflow/helpers.hpp"


namespace plovet::core::workflow::helpers {

namespace {

struct NextSteps {
  std::string_view workflow;
  std::vector<std::string_view> steps;
};

// The spec-driven path runs specify -> (clarify) -> plan -> tasks -> (analyze) -> implement ->
// review and tests; each completed workflow points at the one after it.
const std::vector<NextSteps>& next_steps_table() {
  static const std::vector<NextSteps> table = {
      {"specify",
       {"Review spec.md and checklists/requirements.md in the feature folder",
        "Resolve open questions: diduvoder clarify", "Then create the implementation plan: diduvoder plan"}},
      {"clarify",
       {"Check that spec.md records every answer given", "Create the implementation plan: diduvoder plan"}},
      {"plan",
       {"Review plan.md and the design documents in the feature folder",
        "Break the plan into tasks: diduvoder tasks"}},
      {"tasks",
       {"Review tasks.md: order, dependencies and parallel markers",
        "Optionally check consistency across spec, plan and tasks: diduvoder analyze",
        "Start the implementation: diduvoder implement"}},
      {"checklist",
       {"Work through the open items of the generated checklist",
        "Update spec.md or plan.md where a checklist item fails"}},
      {"analyze",
       {"Resolve the critical and high findings of the analysis report",
        "Start or continue the implementation: diduvoder implement"}},
      {"implement",
       {"Review the changes: diduvoder review", "Complete the test coverage: diduvoder tests"}},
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
    if (entry.workflow == workflow_name) return {entry.steps.begin(), entry.steps.end()};
  }
  return {};
}

}  // namespace plovet::core::workflow::helpers
