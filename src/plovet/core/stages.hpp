#pragma once
// The entry point through which the front end runs one stage of a staged workflow command: it
// finds the feature folder and its state, works out which stage to run when none is given,
// builds the execution context, records the stage's progress in the feature state, and lets the
// stage executor print the stage. Failures it handles itself are printed as ERROR blocks.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plovet/base/value.hpp"
#include "plovet/core/workflow/executor.hpp"

namespace plovet::core::stages {

using plovet::base::Value;
using CommandSet = std::set<std::string, std::less<>>;

// The commands of the workflows that work on one feature folder.
inline const CommandSet PERFEATURE_COMMANDS{"specify",   "clarify", "plan",   "tasks", "implement",
                                            "checklist", "analyze", "review", "tests"};
// The commands that never look for a feature folder.
inline const CommandSet STANDALONE_COMMANDS{"generate-guidelines", "analyze-project", "deepwiki"};
// The commands that may run when no feature folder matches the current branch.
inline const CommandSet BRANCH_AGNOSTIC_COMMANDS{"review", "specify", "tests"};

// Runs one stage of the workflow `command` and writes every block to `out`.
//   stage        the stage number to run; nullopt: the stage is worked out from the recorded
//                progress (stage 1 for a standalone command other than deepwiki, and for a
//                review or tests run whose options name a scope: see names_loop_scope)
//   path         accepted and not used
//   feature_dir  the feature folder named by the user; nullopt or empty: the folder of the current
//                git branch
//   context      the front end's further options (a dictionary): "feature", "jira" and "scope"
//                fill the context's own fields, every other entry becomes an extra value of the
//                execution context; "wiki_dir" and "priority" also steer deepwiki; for
//                analyze-project without "analysis_dir", the folder of the analysis branch is
//                used, and only a folder given here is carried on the NEXT line; analyze-project
//                also gets "analysis_root", the analyses' folder at the repository root, which
//                its first stage's commands name
// Failures of the run (unknown workflow, no fragments, no feature branch, corrupted state file,
// invalid stage, stage not found, unreadable stored prompt values) are written as one ERROR block,
// after which the call returns with nothing recorded. A feature folder with a feature's name
// (NNN-name) that exists without a state file (a fresh worktree or clone of its branch) first gets
// its state started as creating the feature does, with one line saying so. When the feature state
// file exists, the stage is recorded "in_progress" before it runs and "completed" after a
// successful stage that ends the workflow. The "No feature branch detected" block's RECOVERY line
// checks out the most recent other feature branch that has a folder (or, when another worktree
// has it checked out, runs the command there), and creates a feature only when there is none.
// The RECOVERY line of a stage out of range is the bare command with the carried options (the
// stage 1 line for analyze-project), and a "State file error" for a state file that is no valid
// state gets the recovery line of a corrupted state.
// Throws: TypeError "got multiple values for argument '<name>'" when `context` holds "command",
// "stage_num", "total_stages", "feature_dir", "folder_exists" or "state_exists", or the prompt
// values stored for the stage hold one of them other than "feature_dir" (raised before anything
// is recorded and before the executor writes a block); FileNotFoundError when a named feature
// folder cannot be found, ValueError when it lies outside the repository; and whatever the state
// stores, the prompt store and the console blocks throw otherwise.
void run_staged_command(const std::string& command,
                        std::optional<std::int64_t> stage = std::nullopt,
                        std::optional<std::string> path = std::nullopt,
                        std::optional<std::string> feature_dir = std::nullopt,
                        const Value& context = Value::object(), std::ostream& out = std::cout);

// The stage to run for a feature command, as a 1-based position in `stages` (the command's stage
// ids in order, not empty): the stage after the one recorded last for `command` in the feature
// state, the last one when the command is recorded "completed", and 1 when there is no progress
// yet (no folder, no state file, no record). A recorded stage that is not in `stages` writes
// three warning lines to `out` and gives 1. `feature_dir` nullopt or empty: the folder of the
// current git branch. Writes nothing else.
// Throws JsonDecodeError when the state file is not valid JSON or is of the wrong shape
// (StateFormatError), and the errors of the folder lookup and the state store other than a
// missing folder or file.
std::int64_t _auto_detect_stage(const std::string& command,
                                const std::optional<std::string>& feature_dir,
                                const std::vector<std::string>& stages,
                                std::ostream& out = std::cout);

// The stage number of the next deepwiki stage, counting only the stages that `priority` ("P1",
// "P2" or "P3" in any case; nullopt or empty: every stage) lets through; nullopt when the wiki
// state marks the workflow complete or every such stage is done. Without a usable wiki state:
// the first such stage's number, or 1 when none passes. `stages` is not used; `wiki_dir` nullopt
// or empty means the default wiki directory. Writes nothing.
// Throws JsonDecodeError when the wiki state file is not valid JSON or is of the wrong shape
// (StateFormatError), and the state store's other errors except a missing file.
std::optional<std::int64_t> _auto_detect_deepwiki_stage(
    const std::vector<std::string>& stages,
    const std::optional<std::string>& priority = std::nullopt,
    const std::optional<std::string>& wiki_dir = std::nullopt);

// The path of a feature's state file as named by the recovery line of a corrupted state:
// "specs/<feature-dir>/.state/state.json" for nullopt or empty; `feature_dir` +
// "/.state/state.json" for an absolute path (leading "/", leading "\\" pair, or ":" as second
// character) and for one that begins with "specs/" or "specs\"; otherwise "specs/" + `feature_dir`
// + "/.state/state.json". Never throws.
std::string _build_state_path(const std::optional<std::string>& feature_dir);

// The RECOVERY line of the "Corrupted state file" block of a feature command: "rm " and the state
// file of `folder` (the feature folder as the run found it, quoted for the shell; the placeholder
// path of _build_state_path when there is none), then " && diduvoder <command> --stage=1" (for
// specify the bare " && diduvoder specify", which goes on with the feature of the folder instead
// of starting a new one) with " --feature-dir=<feature_dir>" when the caller named the folder, so
// that the line runs as printed from the folder where the run was. update-stage gives the same
// line. Never throws but for allocation.
std::string corrupted_feature_state_recovery(const std::optional<std::filesystem::path>& folder,
                                             const std::optional<std::string>& feature_dir,
                                             const std::string& command);

// The RECOVERY line of the "Corrupted state file" block of deepwiki for the wiki directory
// `wiki_dir` (nullopt or empty: the default one at the repository root): "rm " and its state file,
// then " && diduvoder deepwiki --stage=1" with " --wiki-dir=<dir>" for a named directory.
// update-stage gives the same line. Throws as utils::get_repo_root.
std::string corrupted_wiki_state_recovery(const std::optional<std::string>& wiki_dir);

// ---------------------------------------------------------------------------------------------
// The runner's steps that tests reach on their own
// ---------------------------------------------------------------------------------------------

// What the execution context of one run is built from.
struct ContextInputs {
  std::string command;
  std::int64_t stage_num = 1;
  std::int64_t total_stages = 1;
  std::optional<std::filesystem::path> feature_path;  // the folder resolved or found, if any
  std::optional<std::string> feature_dir;             // the folder as the caller named it
  bool folder_exists = false;
  bool state_exists = false;
  Value options = Value::object();        // the caller's options (a dictionary)
  Value state_context = Value::object();  // the prompt values stored for the command and stage
  std::string analysis_dir_option;        // the analysis folder as the caller named it, or ""
};

// The execution context of one run, from these named values in this order: command, stage_num,
// total_stages, feature_dir (the text of `feature_path`, else the caller's `feature_dir`, else
// ""), feature, jira and scope (the caller's options under those keys, else "", "" and "A"),
// folder_exists, state_exists; then the stored values except scope, feature_dir, feature, jira and
// the keys of the caller's options; then the caller's options except feature, jira and scope.
// The caller's `feature_dir` and `analysis_dir_option` also become the context's
// `feature_dir_option` and `analysis_dir_option`, which the NEXT line carries. Reads and writes
// nothing. Throws the TypeError of ExecutionContext::from_named for a name that comes twice (a
// caller's option or stored value that the runner sets itself).
workflow::executor::ExecutionContext _build_execution_context(const ContextInputs& inputs);

// Whether the wiki state file exists, in the wiki directory of the "wiki_dir" option (the
// default one when absent or empty). Throws as WikiStateManager::exists.
bool _wiki_state_exists(const Value& options);

// The deepwiki stage to run when none is given (_auto_detect_deepwiki_stage with
// the "priority" and "wiki_dir" options), or nullopt when the run ends here: after the
// "DeepWiki Complete" block when no stage is left (the wiki state then marked complete when the
// whole workflow was asked for and the state file exists), or after the "Corrupted state file"
// ERROR block when the wiki state is not valid JSON or is of the wrong shape. Both blocks name
// the wiki in use. Throws what _auto_detect_deepwiki_stage throws otherwise, and the errors of
// the wiki state store.
std::optional<std::int64_t> _detect_deepwiki_stage(const std::vector<std::string>& stages,
                                                   const Value& options, std::ostream& out);

}  // namespace plovet::core::stages
