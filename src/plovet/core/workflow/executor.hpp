#pragma once
// Running one stage of a workflow: the values of one stage run (ExecutionContext), and the stage
// executor that checks the stage's guards, renders its prompt, works out the next stage and its
// command line, and writes the framed blocks the agent reads.

#include <array>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovet/base/value.hpp"
#include "plovet/core/workflow/definitions.hpp"
#include "plovet/core/workflow/machine.hpp"

namespace plovet::core::workflow::executor {

// The message of the project path's guard when no --path was given at all.
inline constexpr std::string_view NO_PROJECT_PATH_MESSAGE =
    "This stage needs the project to analyse: give its folder with --path (--path=. for the "
    "current folder).";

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
  // The feature folder as the caller named it (--feature-dir), empty when none. Not one of the
  // named values: the runner sets it, and the NEXT line carries it so that the next run works on
  // the same feature.
  std::string feature_dir_option;
  // The analysis folder as the caller named it (--analysis-dir), empty when none; carried on the
  // NEXT line like `feature_dir_option`. A folder taken from the analysis branch is not carried:
  // the next run takes it from the branch again.
  std::string analysis_dir_option;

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
  // set, else by the date `since` when set (nothing, with status 0, when no commit is that
  // recent), else against the main branch. Inserted values are shell-quoted where needed. Never
  // throws.
  std::string _build_scope_command() const;
};

// The artifacts option of the required update-stage line, per workflow: "*" stands for the
// placeholder "<generated-files>" (printed single-quoted), the empty text for no option; a workflow
// without a row counts as the empty text.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 7> WORKFLOW_ARTIFACTS{{
    {"specify", "spec.md,checklists/requirements.md"},
    {"clarify", ""},
    {"plan", "*"},
    {"tasks", "tasks.md"},
    {"checklist", "*"},
    {"analyze", ""},
    {"implement", ""},
}};

// The outcome of one execute_stage call.
struct ExecutionResult {
  bool success = false;                          // the guards passed and the prompt was rendered
  std::optional<std::string> next_stage_id{};    // none after the last stage and on failure
  std::optional<std::int64_t> next_stage_num{};  // none after the last stage and on failure
  std::vector<std::string> errors{};             // the error texts of a failed run
  bool is_terminal = false;                      // the stage ended the workflow

  bool operator==(const ExecutionResult&) const = default;
};

// What validate_stage answers: `may_run` exactly when `errors` is empty.
struct StageCheck {
  bool may_run;
  std::vector<std::string> errors;  // "<error type>: <message>", one per failed guard, in order
};

// What get_next_stage answers: both none when no stage follows.
struct NextStage {
  std::optional<std::string> id;
  std::optional<std::int64_t> num;
};

// A rendered stage prompt and the title shown above it.
struct RenderedPrompt {
  std::string content;
  std::string title;
};

// Runs single stages of one workflow. Holds only its state machine; every operation works on its
// arguments and the machine's table.
class StateMachineExecutor {
 public:
  // The machine's table must outlive the executor (the registry's tables live for the process).
  explicit StateMachineExecutor(machine::WorkflowStateMachine machine) : machine_(machine) {}

  const machine::WorkflowStateMachine& machine() const { return machine_; }
  // The workflow's name, such as "specify" or "plan".
  const std::string& workflow_name() const { return machine_.name(); }
  // The number of stages of the workflow.
  int total_stages() const { return machine_.total_stages(); }

  // The first stage numbered `stage_num`, or nullptr (also for a number outside the int range).
  const definitions::StageDefinition* get_stage_by_num(std::int64_t stage_num) const;
  // The id of that stage, or none.
  std::optional<std::string> get_stage_id_for_num(std::int64_t stage_num) const;

  // Evaluates the stage's guards once on the context's dictionary. Throws the machine's ValueError
  // "Stage '<id>' not found in workflow '<name>'" for an unknown id.
  StageCheck validate_stage(std::string_view stage_id, const ExecutionContext& context) const;

  // The stage that the workflow's transition gives after `current_stage_id` in `context`, with
  // its number; both none when there is none. Throws the machine's stage-not-found ValueError.
  NextStage get_next_stage(std::string_view current_stage_id,
                           const ExecutionContext& context) const;

  // The command line the agent runs after `stage`, or nullopt when `next_stage_num` is nullopt.
  // "diduvoder <command>", then " --stage=N" unless the next run detects its stage itself (the
  // stage creates the feature folder, or a feature state exists) on a forward transition, then the
  // carried options of _build_preserved_flags, then " --analysis-dir=<folder>" and
  // " --feature-dir=<folder>" when the context's `analysis_dir_option` and `feature_dir_option`
  // are not empty, then " --iterations=<n>": on a backward transition (N not
  // higher than the stage just run) n is the context's next iteration count, otherwise the
  // context's `iterations` when set. Inserted values are shell-quoted where needed. Never throws.
  std::optional<std::string> build_next_command(const definitions::StageDefinition& stage,
                                                const ExecutionContext& context,
                                                std::optional<std::int64_t> next_stage_num) const;

  // The options carried from stage to stage, from the context's extra values in this fixed order:
  // --wiki-dir (set and not "wiki"), --priority, --component, --commits, --since (in double quotes
  // when safe there). Empty when none is set, else a blank and the pieces joined by blanks.
  // Never throws.
  std::string _build_preserved_flags(const ExecutionContext& context) const;

  // The options a command line hands on to the next run of the same workflow: those of
  // _build_preserved_flags, then " --analysis-dir=<folder>" (unless `with_analysis_dir` is false)
  // and " --feature-dir=<folder>" for the context's non-empty `analysis_dir_option` and
  // `feature_dir_option`, quoted where needed. Empty when none. Never throws.
  std::string _build_carried_options(const ExecutionContext& context,
                                     bool with_analysis_dir = true) const;

  // The stage's prompt rendered with the context's dictionary, and its title; none when the
  // fragment is not in the prompt store. A `chunk` above 0 on a chunked stage selects that chunk's
  // fragment for the context's scope; when the scope's chunk map lacks it, a warning goes to the
  // logger "plovet.core.workflow.executor" and the stage's own fragment is used. Throws the prompt
  // store's errors other than a missing fragment (RenderError, TypeError).
  std::optional<RenderedPrompt> load_prompt(const definitions::StageDefinition& stage,
                                            const ExecutionContext& context, int chunk = 0) const;

  // The number of chunks of `stage` for `scope`; 0 for a stage without chunks. Never throws.
  int get_chunk_count(const definitions::StageDefinition& stage,
                      std::string_view scope = "A") const;

  // The RECOVERY line printed when `guard` stops `stage`, in a form that runs as printed from the
  // current folder and gets past that guard: for the project path, the stage with the repository
  // root as --path; for the analysis folder, the stage with --analysis-dir naming the folder under
  // the root's ".analysis" changed last, else stage 1 with the root as --path; for the scope, the
  // stage with --scope=A; for the feature description, the stage with a placeholder --feature.
  // Each keeps the options the NEXT line carries. Any other guard's own recovery command as it
  // stands. Throws OSError when the current folder cannot be obtained.
  std::string recovery_command(const definitions::Guard& guard,
                               const definitions::StageDefinition& stage,
                               const ExecutionContext& context) const;

  // Runs stage `stage_id`: checks its guards, renders its prompt and works out the next stage.
  // With `emit_output`, writes to `out` the STAGE block (followed, at the stage that ends the
  // workflow, by the COMPLETE block), or one ERROR block for a failing guard or a missing prompt
  // fragment (its RECOVERY line from recovery_command). An unknown stage id gives a failed result
  // and writes nothing. Throws what the
  // prompt renderer and the console blocks throw (OSError when writing fails).
  ExecutionResult execute_stage(std::string_view stage_id, const ExecutionContext& context,
                                bool emit_output = true, std::ostream& out = std::cout) const;

  // The title of a rendered prompt: the text of its first line that, trimmed, begins with "# ",
  // itself trimmed; else the stage's title, or its id when the title is empty. Never throws.
  std::string _extract_title(std::string_view content,
                             const definitions::StageDefinition& stage) const;

 private:
  machine::WorkflowStateMachine machine_;
};

// The workflows that review a scope of changes in a loop of passes.
inline constexpr std::array<std::string_view, 2> SCOPED_LOOP_WORKFLOWS{"review", "tests"};

// Whether a run of `command` with the options `options` (the caller's options, or a context's
// extra values) names a scope of its own: `command` is one of SCOPED_LOOP_WORKFLOWS and
// "commits" or "since" is set (present and counting as true). Such a run without a stage starts
// a new loop at stage 1, so every line that carries the scope names its stage. Never throws.
bool names_loop_scope(std::string_view command, const Value& options);

// An executor over the registry's table named `command`, or none for a command without a table.
// Throws the model's ValueError when that table is malformed.
std::optional<StateMachineExecutor> create_executor(std::string_view command);

}  // namespace plovet::core::workflow::executor
