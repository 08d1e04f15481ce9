#pragma once
// The reusable pre-conditions of workflow stages. Each factory returns a new Guard whose check
// reads the context dictionary (and, for some, the file system or the settings) and whose texts
// are shown when the check does not hold. A check never changes the context; errors it raises are
// turned into failed guards by Guard::validate.

#include <optional>
#include <string>
#include <string_view>

#include "plovet/core/workflow/definitions.hpp"

namespace plovet::core::workflow::guards {

using definitions::Guard;
using definitions::GuardCheck;

// The stand-in for the feature description on the RECOVERY lines of requires_feature.
inline constexpr std::string_view FEATURE_PLACEHOLDER = "your feature description";

// `feature` (default "") is a text that is not blank and is no placeholder of a printed line
// (setup::create_feature::is_placeholder_description, FEATURE_PLACEHOLDER among them); a value
// that is not a text is an error.
Guard requires_feature();
// `jira` (default "") is a text that is not blank and is no placeholder of a printed line
// (setup::create_feature::is_placeholder_key: the RECOVERY line's "PROJ-123", "<TICKET-KEY>"); a
// value that is not a text is an error.
Guard requires_jira();
// `scope` (default "A") is exactly "A" or "B".
Guard requires_scope();
// `folder_exists` counts as true, or `feature_dir` names an existing directory.
Guard requires_folder_exists();
// `state_exists` counts as true, or `<feature_dir>/.state/state.json` exists (of any kind).
Guard requires_state_exists();
// `implement_completed` counts as true, or the feature state file records the implement workflow
// as "completed"; a state file that cannot be read or parsed counts as not completed.
Guard requires_implement_completed();
// `iterations` (a number; a value that is not true counts as 0) is below the configured
// iteration limit (10 when the settings cannot be read). `workflow` only enters the message.
Guard requires_max_iterations_not_exceeded(std::string_view workflow);
// `analysis_dir` names an existing directory.
Guard requires_analysis_dir();
// `project_path` names an existing directory.
Guard requires_project_path();
// The value under `key` counts as true. The guard is named "requires_<key>"; `message` replaces
// the default message when it is a non-empty text.
Guard requires_context_key(std::string_view key,
                           std::optional<std::string_view> message = std::nullopt);
// A guard made of the five given parts, unchanged.
Guard custom_guard(std::string name, GuardCheck check, std::string error_type,
                   std::string error_message, std::string recovery_cmd);

}  // namespace plovet::core::workflow::guards
