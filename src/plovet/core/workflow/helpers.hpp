#pragma once
// Follow-up advice shown in the completion block of a workflow.

#include <string>
#include <string_view>
#include <vector>

namespace plovet::core::workflow::helpers {

// The suggested next steps after `workflow_name` has completed, one line of text each, in the
// order to show them. Empty for a workflow that never completes (review, tests) or that is not
// known. Throws nothing.
std::vector<std::string> get_next_steps(std::string_view workflow_name);

// The workflows that have next steps, in the order of the table. Throws nothing.
std::vector<std::string_view> workflows_with_next_steps();

}  // namespace plovet::core::workflow::helpers
