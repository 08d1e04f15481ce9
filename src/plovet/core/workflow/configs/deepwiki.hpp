#pragma once
// The table of `deepwiki`: seven stages that write a wiki for a codebase, each stage a group of
// pages. Every stage carries a priority, so a run limited to "P1" writes the core of the wiki
// and "P2" or "P3" add the rest; stage detection reads this same table. Built and checked on
// first use.

#include "plovet/core/workflow/definitions.hpp"

namespace plovet::core::workflow::configs::deepwiki {

using definitions::WorkflowConfig;

const WorkflowConfig& DEEPWIKI_WORKFLOW();

}  // namespace plovet::core::workflow::configs::deepwiki
