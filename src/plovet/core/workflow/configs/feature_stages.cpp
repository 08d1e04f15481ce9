/*
 * Builds the stages of workflows run inside a feature folder. Both builders use the id as the
 * fragment, require the folder and attach a new list from _feature_guards. They differ only in
 * that feature_stage adds a default transition, while final_feature_stage marks the stage
 * terminal.
 */
#include "plovet/core/workflow/configs/feature_stages.hpp"

#include <utility>

#include "plovet/core/workflow/guards.hpp"

namespace plovet::core::workflow::configs::feature_stages {

std::vector<Guard> _feature_guards() {
  return {guards::requires_folder_exists(), guards::requires_state_exists()};
}

StageDefinition feature_stage(int stage_num, const std::string& id, std::string title,
                              std::string next_id) {
  return {.id = id,
          .stage_num = stage_num,
          .fragment = id,
          .title = std::move(title),
          .guards = _feature_guards(),
          .next_states = {{"default", std::move(next_id)}},
          .requires_folder = true};
}

StageDefinition final_feature_stage(int stage_num, const std::string& id, std::string title) {
  return {.id = id,
          .stage_num = stage_num,
          .fragment = id,
          .title = std::move(title),
          .guards = _feature_guards(),
          .requires_folder = true,
          .is_terminal = true};
}

}  // namespace plovet::core::workflow::configs::feature_stages
