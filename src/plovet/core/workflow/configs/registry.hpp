#pragma once
// The workflow registry: the table of each workflow, looked up by the command that runs it.

#include <string_view>
#include <vector>

#include "plovet/core/workflow/definitions.hpp"

namespace plovet::core::workflow::configs {

// The table whose `name` is `name` (a command of the front end), or nullptr for a command that
// has no table. Only the table asked for is built; a malformed table throws the model's
// ValueError when it is first asked for. The table lives for the whole process.
const definitions::WorkflowConfig* get_workflow(std::string_view name);

// The names of every workflow the registry serves, in a fixed order. Throws nothing.
const std::vector<std::string_view>& workflow_names();

}  // namespace plovet::core::workflow::configs
