/*
 * Maps each command name to the accessor of its table. get_workflow scans the list for an exact
 * match and calls only that accessor, so only the requested table is built, and workflow_names
 * copies the names once, in list order.
 */
#include "plovet/core/workflow/configs/registry.hpp"

#include "plovet/core/workflow/configs/deepwiki.hpp"
#include "plovet/core/workflow/configs/fullsurvey.hpp"
#include "plovet/core/workflow/configs/perfeature.hpp"
#include "plovet/core/workflow/configs/specify.hpp"

namespace plovet::core::workflow::configs {

namespace {

using definitions::WorkflowConfig;

struct Entry {
  // Views of string literals, so they live for the whole program.
  std::string_view name;
  const WorkflowConfig& (*table)();
};

// Each command next to the accessor of its table, so a lookup builds only that table.
constexpr Entry kEntries[] = {
    {"specify", specify::SPECIFY_WORKFLOW},
    {"clarify", perfeature::CLARIFY_WORKFLOW},
    {"plan", perfeature::PLAN_WORKFLOW},
    {"tasks", perfeature::TASKS_WORKFLOW},
    {"implement", perfeature::IMPLEMENT_WORKFLOW},
    {"checklist", perfeature::CHECKLIST_WORKFLOW},
    {"analyze", perfeature::ANALYZE_WORKFLOW},
    {"review", perfeature::REVIEW_WORKFLOW},
    {"tests", perfeature::TESTS_WORKFLOW},
    {"analyze-project", fullsurvey::FULLSURVEY_WORKFLOW},
    {"deepwiki", deepwiki::DEEPWIKI_WORKFLOW},
};

}  // namespace

const WorkflowConfig* get_workflow(std::string_view name) {
  for (const auto& entry : kEntries) {
    // The comparison is exact and case-sensitive: "Plan" or "plan " finds nothing and yields
    // nullptr.
    if (entry.name == name) return &entry.table();
  }
  return nullptr;
}

const std::vector<std::string_view>& workflow_names() {
  // An immediately called lambda fills the static once; later calls return the same vector.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> result;
    for (const auto& entry : kEntries) result.push_back(entry.name);
    return result;
  }();
  return names;
}

}  // namespace plovet::core::workflow::configs
