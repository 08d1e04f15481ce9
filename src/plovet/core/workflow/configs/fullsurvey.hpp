#pragma once
// The table of `analyze-project`: sixteen stages that analyse a codebase for modernization. After
// the quality gates (stage 8) it branches on the scope, "A" the full application (stage 9) and
// "B" one cross-cutting concern (stage 10); both join at the report stages. Stages 9 and 10 and
// the final stage 16 are split into chunks, those of stage 16 chosen by the scope. Built and
// checked on first use.

#include "plovet/core/workflow/definitions.hpp"

namespace plovet::core::workflow::configs::fullsurvey {

using definitions::WorkflowConfig;

const WorkflowConfig& FULLSURVEY_WORKFLOW();

}  // namespace plovet::core::workflow::configs::fullsurvey
