#pragma once
// The table of `specify`: six stages that turn a feature description into a specification.
// Stages 1 to 3 run before the feature exists (stage 3 creates its branch and folder); stages 4
// to 6 work inside the feature folder and need its state file. Built and checked on first use.

#include "plovet/core/workflow/definitions.hpp"

namespace plovet::core::workflow::configs::specify {

using definitions::WorkflowConfig;

const WorkflowConfig& SPECIFY_WORKFLOW();

}  // namespace plovet::core::workflow::configs::specify
