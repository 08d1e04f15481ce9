#pragma once
// The commands that the printed blocks name besides the workflows: create-feature starts a new
// feature, update-stage records the progress of a stage, list-stages shows a workflow's stages.
// Each writes its short report to `out`; a failure is thrown for the front end to print.

#include <iostream>
#include <optional>
#include <string>

namespace plovet::commands::helper_commands {

// Creates the next feature in the repository of the current directory and writes, one per line:
// "Created feature NNN", "BRANCH: <branch>", "FEATURE_DIR: specs/<branch>", "JIRA: <jira>" (when
// given and not empty) and "Recorded specify at stage <stage> (in progress) in
// specs/<branch>/.state/state.json". Throws as setup::create_feature::create_feature, and the
// OSError kind of a failure to find the repository root.
void run_create_feature(const std::string& description, const std::optional<std::string>& jira,
                        std::ostream& out = std::cout);

struct UpdateStageOptions {
  std::string stage_id;
  std::string status;                      // "in_progress" or "completed"; the front end checks it
  std::string prompt;                      // the workflow
  std::optional<std::string> feature_dir;  // default: the folder of the current feature branch
  std::optional<std::string> wiki_dir;     // deepwiki only; default: the default wiki directory
  std::optional<std::string> artifacts;    // kept among the workflow's prompt values
};

// Records stage `stage_id` of the workflow `prompt` as `status` and writes one line naming the
// state file. For deepwiki the wiki state records it, and completing the last stage marks the
// whole wiki complete. For every other workflow the feature state of the named folder (or of the
// current feature branch) records it, with `artifacts`, when given and not empty, kept among the
// workflow's prompt values. Throws ValueError, recording nothing, when `artifacts` holds a
// placeholder (an entry in angle brackets, as "<generated-files>" of a printed line), "Unknown
// workflow: <prompt>" when the prompt store
// has no stages for it, "Workflow <prompt> has no stage <id>" for an id that is not one of them,
// and "No feature folder matches the current branch; name it with --feature-dir=<folder>";
// FileNotFoundError for a named folder that cannot be found; JsonDecodeError for a state file that
// is not a valid state, naming the file, with a second line "RECOVERY: <command>" giving the
// command that the workflow commands' "Corrupted state file" block gives; and the state stores'
// other errors.
void run_update_stage(const UpdateStageOptions& options, std::ostream& out = std::cout);

// Writes the stages of `workflow`: the workflow graph of its table, or, for a workflow that has
// stages in the prompt store but no table (the constitution), its stage ids as "1. <id>" lines.
// Throws ValueError "Unknown workflow: <workflow>" for a workflow that has neither, and the
// model's ValueError for a malformed table.
void run_list_stages(const std::string& workflow, std::ostream& out = std::cout);

}  // namespace plovet::commands::helper_commands
