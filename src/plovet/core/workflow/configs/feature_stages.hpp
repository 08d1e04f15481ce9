#pragma once
// The stage builders of the workflows that work inside a feature folder (specify from its fourth
// stage on, and clarify, plan, tasks, implement, checklist and analyze), so that every table
// states a feature stage in one line and all of them carry the same guards.

#include <string>
#include <vector>

#include "plovet/core/workflow/definitions.hpp"

namespace plovet::core::workflow::configs::feature_stages {

using definitions::Guard;
using definitions::StageDefinition;

// A feature folder with a state file must exist: requires_folder_exists first, so its error is
// the one shown when both fail, then requires_state_exists. A new list on every call.
std::vector<Guard> _feature_guards();

// The stage `stage_num` with the id `id` (which also names its fragment) and `title`: it needs
// the feature folder, carries _feature_guards and leads on to `next_id` by default.
StageDefinition feature_stage(int stage_num, const std::string& id, std::string title,
                              std::string next_id);

// The same for the last stage of a workflow: no transition, terminal.
StageDefinition final_feature_stage(int stage_num, const std::string& id, std::string title);

}  // namespace plovet::core::workflow::configs::feature_stages
