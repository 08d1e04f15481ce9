#pragma once
// Running the stages of a workflow: the values of one stage run (ExecutionContext) and the stage
// executor that turns them into the command line of the next stage.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plovet/base/value.hpp"
#include "plovet/core/workflow/definitions.hpp"

namespace plovet::core::workflow::executor {

using plovet::base::Value;

// The values of one stage run. A plain record: its fields are stored as given, unchecked.
struct ExecutionContext {
  std::string command;            // the workflow command, such as "plan" or "review"
  std::int64_t stage_num = 1;     // current stage number, from 1
  std::int64_t total_stages = 1;  // number of stages of the workflow
  std::string feature_dir;        // path of the feature folder, empty when none
  Value feature = "";             // feature description (--feature)
  Value jira = "";                // ticket reference (--jira)
  Value scope = "A";              // analyze-project scope: "A" or "B"
  bool folder_exists = false;     // the feature folder exists
  bool state_exists = false;      // the feature state file exists
  Value analysis_dir = "";        // analysis directory (analyze-project)
  Value project_path = "";        // project path (analyze-project)
  Value chunk = 0;                // current chunk number of a chunked stage, 0 when not chunked
  Value extra = Value::object();  // every further named value, in the order given

  // A context from named values, in order: a name of one of the fields above (other than
  // `extra`) fills that field, every other name becomes an entry of `extra`. Throws TypeError
  // "missing required argument: 'command'" when `command` is not among them, "got multiple values
  // for argument '<name>'" when a name occurs twice, and a TypeError naming the field when a value
  // for `command`, `feature_dir` (text), `stage_num`, `total_stages` (integer), `folder_exists` or
  // `state_exists` (true/false) has another kind.
  static ExecutionContext from_named(const std::vector<std::pair<std::string, Value>>& named);

  // A new dictionary of the run's values, keys in this order: command, stage (= stage_num),
  // total_stages, feature_dir, feature, jira, scope, folder_exists, state_exists, analysis_dir,
  // project_path, chunk, next_command, scope_command, next_iteration; then the entries of `extra`,
  // each replacing the value of an equal key in its place or else appended. Never throws.
  Value to_dict() const;

  // The shell command that lists the paths a review covers: by the commit count `commits` when
  // set, else by the date `since` when set, else against the main branch. Inserted values are
  // shell-quoted where needed. Never throws.
  std::string _build_scope_command() const;
};

// Runs the stages of one workflow. (Only the building of the next command line so far.)
class StateMachineExecutor {
 public:
  // The command line the agent runs after `stage`, or nullopt when `next_stage_num` is nullopt.
  // "diduvoder <command>", then " --stage=N" unless the next run detects its stage itself (the
  // stage creates the feature folder, or a feature state exists) on a forward transition, then the
  // carried options of _build_preserved_flags, then " --iterations=<n>": on a backward transition
  // (N not higher than the stage just run) n is the context's next iteration count, otherwise the
  // context's `iterations` when set. Inserted values are shell-quoted where needed. Never throws.
  std::optional<std::string> build_next_command(const definitions::StageDefinition& stage,
                                                const ExecutionContext& context,
                                                std::optional<std::int64_t> next_stage_num) const;

  // The options carried from stage to stage, from the context's extra values in this fixed order:
  // --wiki-dir (set and not "wiki"), --priority, --component, --commits, --since (in double quotes
  // when safe there). Empty when none is set, else a blank and the pieces joined by blanks.
  // Never throws.
  std::string _build_preserved_flags(const ExecutionContext& context) const;
};

}  // namespace plovet::core::workflow::executor
