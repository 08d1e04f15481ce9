#pragma once
// The tables of the eight workflows that work on one feature: clarify, plan, tasks, implement,
// checklist and analyze run in sequence inside an existing feature folder with a state file;
// review and tests alternate between their two stages until the iteration limit stops them.
// Each table is built and checked on first use; a malformed table throws the model's ValueError
// then.

#include "plovet/core/workflow/definitions.hpp"

namespace plovet::core::workflow::configs::perfeature {

using definitions::WorkflowConfig;

const WorkflowConfig& CLARIFY_WORKFLOW();
const WorkflowConfig& PLAN_WORKFLOW();
const WorkflowConfig& TASKS_WORKFLOW();
const WorkflowConfig& IMPLEMENT_WORKFLOW();
const WorkflowConfig& CHECKLIST_WORKFLOW();
const WorkflowConfig& ANALYZE_WORKFLOW();
const WorkflowConfig& REVIEW_WORKFLOW();
const WorkflowConfig& TESTS_WORKFLOW();

}  // namespace plovet::core::workflow::configs::perfeature
