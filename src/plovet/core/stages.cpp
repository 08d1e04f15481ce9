#include "plovet/core/stages.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <utility>

#include "plovet/base/console.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/shellquote.hpp"
#include "plovet/base/strings.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/emit.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/core/prompts.hpp"
#include "plovet/core/shellaid.hpp"
#include "plovet/core/state.hpp"
#include "plovet/core/utils.hpp"
#include "plovet/core/workflow/executor.hpp"
#include "plovet/core/workflow/recovery.hpp"
#include "plovet/setup/check_cmd.hpp"
#include "plovet/setup/create_feature.hpp"

namespace plovet::core::stages {

namespace base = plovet::base;
namespace fs = std::filesystem;
namespace exec = plovet::core::workflow::executor;
using plovet::core::workflow::definitions::StageDefinition;

namespace {

// Feature folders named on the command line are looked up under this folder of the current
// directory.
const fs::path kSpecsDir(layout::SPECS_DIR);

// The prompt value of a review or tests record that keeps the scope its loop was last started on
// ({"commits": N} or {"since": DATE}); it stays out of the context of the stages.
constexpr const char* LOOP_SCOPE_KEY = "loop_scope";

void report_error(std::ostream& out, std::string_view error_type, std::string_view message,
                  std::string_view recovery_cmd) {
  emit::emit_error(error_type, message, {.recovery_cmd = std::string(recovery_cmd), .details = {}},
                   out);
}

// "diduvoder <command> --stage=1", the usual way back to the start of a workflow (with the
// project path where the first stage needs one).
std::string restart_command(const std::string& command) {
  return workflow::recovery::restart_command(command);
}

bool contains(const CommandSet& set, std::string_view command) {
  return set.find(command) != set.end();
}

// The entries of the dictionary `dict` whose key is not in `excluded`, in order.
template <class Excluded>
Value without_keys(const Value& dict, const Excluded& excluded) {
  Value kept = Value::object();
  if (!dict.is_object()) return kept;
  for (const auto& [key, value] : dict.items())
    if (!excluded(key)) kept[key] = value;
  return kept;
}

// The analysis folder the caller named (the "analysis_dir" option as text), empty when none.
std::string analysis_dir_option(const Value& options) {
  const Value* folder = base::lookup(options, "analysis_dir");
  return folder == nullptr || folder->is_null() ? std::string() : base::text_form(*folder);
}

// The first five ids joined by ", ", with "..." right after the fifth when more follow.
std::string available_stages_text(const std::vector<std::string>& stages) {
  const std::size_t shown = std::min<std::size_t>(stages.size(), 5);
  std::string text =
      base::join({stages.begin(), stages.begin() + static_cast<std::ptrdiff_t>(shown)}, ", ");
  if (stages.size() > 5) text += "...";
  return text;
}

// The feature folder for stage detection: the named folder, else the one of the current branch;
// nullopt when none is found.
std::optional<fs::path> detection_folder(const std::optional<std::string>& feature_dir) {
  if (feature_dir && !feature_dir->empty()) {
    try {
      return state::resolve_feature_folder(*feature_dir, kSpecsDir);
    } catch (const base::FileNotFoundError&) {
      return std::nullopt;
    }
  }
  return setup::check_cmd::find_feature_dir(utils::find_repo_root());
}

// What one run knows of the feature folder it works on.
struct FeatureTarget {
  std::optional<fs::path> path;  // the folder resolved or found; none for a standalone command
  bool folder_exists = false;
  bool state_exists = false;  // for deepwiki: the wiki state file exists
};

// The line that leads to the feature branch `branch`: its checkout; the same command run in the
// worktree that has it checked out; or, when that worktree's folder is gone (git still holds the
// branch for it), git's record of the worktree dropped first and then the checkout.
std::string back_to_branch(const std::string& command,
                           const setup::check_cmd::FeatureBranch& branch) {
  const std::string checkout = "git checkout " + base::shell_quote(branch.name);
  if (!branch.worktree) return checkout;
  if (!base::fsx::is_dir(*branch.worktree)) return "git worktree prune && " + checkout;
  return "cd " + base::shell_quote(branch.worktree->string()) + " && " +
         layout::workflow_command(command);
}

// The "No feature branch detected" block. Its RECOVERY line leads back to the work: the way to the
// most recent feature branch that has a folder (back_to_branch); a new feature only when there is
// no such branch.
void report_no_feature_branch(const std::string& command, const fs::path& repo_root,
                              std::ostream& out) {
  const std::string new_feature = layout::command_line("create-feature 'your feature'");
  std::string message =
      "You must be on a feature branch to run this command. The current branch does not match "
      "any feature directory in " +
      std::string(layout::SPECS_DIR) + "/.";
  std::string recovery = new_feature;
  const std::vector<setup::check_cmd::FeatureBranch> branches =
      setup::check_cmd::feature_branches_with_folders(repo_root);
  if (!branches.empty()) {
    std::vector<std::string> names;
    for (const auto& branch : branches) {
      if (!branch.worktree)
        names.push_back(branch.name);
      else if (!base::fsx::is_dir(*branch.worktree))
        names.push_back(branch.name + " (checked out in the removed folder " +
                        branch.worktree->string() + ")");
      else
        names.push_back(branch.name + " (checked out in " + branch.worktree->string() + ")");
    }
    message += " Feature branches with a folder, most recent first: " + base::join(names, ", ") +
               ". To start a new feature instead: `" + new_feature + "`";
    recovery = back_to_branch(command, branches.front());
  }
  report_error(out, "No feature branch detected", message, recovery);
}

// Starts the progress record of a feature folder that exists without a state file, as creating
// the feature would have: a worktree or clone of a feature branch has the feature's documents but
// not the progress of the checkout they came from (the ".state" folder stays out of git). Only a
// folder with a feature's name (NNN-name) counts as a feature. Returns whether the state file
// exists now; writes one line to `out` when it started the record.
bool start_missing_state(const fs::path& folder, std::ostream& out) {
  if (!setup::check_cmd::is_feature_branch(folder.filename().string())) return false;
  const state::FeatureStateManager manager(folder);
  try {
    setup::create_feature::start_feature_state(folder);
  } catch (const base::OSError&) {
    return false;  // the guards report the missing state
  }
  out << "No progress of " << folder.string() << " was recorded in this checkout: recorded "
      << "specify at stage " << setup::create_feature::BRANCH_STAGE_ID << " (in progress) in "
      << manager.state_file().string() << "\n";
  return manager.exists();
}

// Step 4: the feature folder named by the caller, else the one of the current branch, and whether
// it and its state file exist (a feature folder without one gets its state started). nullopt after
// the "No feature branch detected" block when no folder matches the branch and the command needs
// one.
std::optional<FeatureTarget> find_feature(const std::string& command,
                                          const std::optional<std::string>& feature_dir,
                                          std::ostream& out) {
  const fs::path repo_root = utils::find_repo_root();
  FeatureTarget target;
  if (feature_dir && !feature_dir->empty()) {
    target.path = state::resolve_feature_folder(*feature_dir, kSpecsDir);
  } else {
    target.path = setup::check_cmd::find_feature_dir(repo_root);
    if (!target.path && !contains(BRANCH_AGNOSTIC_COMMANDS, command)) {
      report_no_feature_branch(command, repo_root, out);
      return std::nullopt;
    }
  }
  if (target.path) {
    target.folder_exists = base::fsx::exists(*target.path);
    target.state_exists = state::FeatureStateManager(*target.path).exists();
    if (target.folder_exists && !target.state_exists)
      target.state_exists = start_missing_state(*target.path, out);
  }
  return target;
}

// Steps 4 and 5: the feature target of a feature command; none for a standalone command, with the
// existence of the wiki state for deepwiki.
std::optional<FeatureTarget> find_target(const std::string& command,
                                         const std::optional<std::string>& feature_dir,
                                         const Value& options, std::ostream& out) {
  if (!contains(STANDALONE_COMMANDS, command)) return find_feature(command, feature_dir, out);
  FeatureTarget target;
  if (command == "deepwiki") target.state_exists = _wiki_state_exists(options);
  return target;
}

// Step 6: the stage to run when none is given; nullopt when the run ends after a block. The
// recovery line of a corrupted state names the state file of the folder the run found, so that it
// runs as printed.
std::optional<std::int64_t> detect_stage(const std::string& command,
                                         const std::optional<std::string>& feature_dir,
                                         const FeatureTarget& target,
                                         const std::vector<std::string>& stages,
                                         const Value& options, std::ostream& out) {
  if (command == "deepwiki") return _detect_deepwiki_stage(stages, options, out);
  if (contains(STANDALONE_COMMANDS, command)) return 1;
  // A review or tests run that names its scope starts a new loop over that scope: the stage
  // recorded by an earlier loop (which a clean pass leaves at its first stage) does not count.
  if (exec::names_loop_scope(command, options)) return 1;
  try {
    return _auto_detect_stage(command, feature_dir, stages, out);
  } catch (const base::JsonDecodeError& error) {
    report_error(out, "Corrupted state file",
                 std::string("Feature state file is corrupted: ") + error.what(),
                 corrupted_feature_state_recovery(target.path, feature_dir, command));
    return std::nullopt;
  }
}

// The line that starts the workflow over at stage 1 with the options the caller's NEXT lines
// carry (a named feature or wiki folder stays named).
std::string restart_line(const exec::StateMachineExecutor& executor, const ContextInputs& inputs) {
  return restart_command(inputs.command) +
         executor._build_carried_options(_build_execution_context(inputs));
}

// The line that goes on with the workflow where its progress stands: the bare command with the
// options the caller's NEXT lines carry, which resumes after the stage recorded last (or starts at
// stage 1 when nothing is recorded). analyze-project records no progress and its first stage needs
// the project path, so it gets the restart line.
std::string resume_line(const exec::StateMachineExecutor& executor, const ContextInputs& inputs) {
  if (inputs.command == workflow::recovery::PROJECT_WORKFLOW) return restart_line(executor, inputs);
  return layout::workflow_command(inputs.command) +
         executor._build_carried_options(_build_execution_context(inputs));
}

// Steps 7 and 8: the definition of stage `stage_num`; nullptr after the ERROR block when the
// workflow has no such stage. Numbers are checked against the table, not the stage order. A
// stage out of range is met by going on where the progress stands; the message names the restart
// too. `run` gives the command and the caller's options for the recovery line.
const StageDefinition* checked_stage(const exec::StateMachineExecutor& executor,
                                     const ContextInputs& run, std::int64_t stage_num,
                                     std::ostream& out) {
  const std::string& command = run.command;
  const std::int64_t total_stages = executor.total_stages();
  if (stage_num < 1 || stage_num > total_stages) {
    const std::string resume = resume_line(executor, run);
    const std::string restart = restart_line(executor, run);
    std::string message = "Stage " + std::to_string(stage_num) + " is not valid. Command '" +
                          command + "' has " + std::to_string(total_stages) + " stages.";
    if (resume != restart)
      message +=
          " Without --stage the workflow goes on after the stage recorded last; to start "
          "it over: `" +
          restart + "`";
    report_error(out, "Invalid stage", message, resume);
    return nullptr;
  }
  const StageDefinition* stage_def = executor.get_stage_by_num(stage_num);
  if (stage_def == nullptr)
    report_error(out, "Stage not found",
                 "Stage " + std::to_string(stage_num) + " not found in workflow configuration",
                 restart_line(executor, run));
  return stage_def;
}

// Step 9: the prompt values kept in the feature state for the command and stage (none without a
// state file); nullopt after the "State file error" block when the state cannot be read. A state
// file that is no valid state (met here when the caller named the stage) gets the recovery line
// of a corrupted state, which starts this feature's workflow over; the message still names the
// way to a new feature.
std::optional<Value> stored_prompt_values(const FeatureTarget& target, const std::string& command,
                                          const std::optional<std::string>& feature_dir,
                                          const std::string& stage_id, std::ostream& out) {
  if (!target.path || !target.state_exists) return Value::object();
  const std::string new_feature = layout::command_line("create-feature 'your feature description'");
  try {
    return state::FeatureStateManager(*target.path).get_prompt_context(command, stage_id);
  } catch (const base::FileNotFoundError& error) {
    report_error(out, "State file error", error.what(), new_feature);
  } catch (const base::JsonDecodeError& error) {
    std::string message = error.what();
    if (!message.ends_with(".")) message += ".";
    report_error(out, "State file error",
                 message + " To start a new feature instead: `" + new_feature + "`",
                 corrupted_feature_state_recovery(target.path, feature_dir, command));
  }
  return std::nullopt;
}

// The caller's options of an analyze-project run with the analysis folder of the analysis branch
// filled in when the caller named none; other commands' options unchanged.
Value with_branch_analysis_dir(const std::string& command, Value options) {
  if (command != workflow::recovery::PROJECT_WORKFLOW || options.contains("analysis_dir"))
    return options;
  if (const std::optional<fs::path> folder = shellaid::analysis_dir_from_branch())
    options["analysis_dir"] = folder->string();
  return options;
}

// The caller's options of an analyze-project run with "analysis_root", the folder of the
// analyses at the repository root (as utils::under_repo_root names it), which the first stage's
// commands name: an analysis started from a folder below the root lands where the later stages
// look for it. Other commands' options unchanged.
Value with_root_analysis_folder(const std::string& command, Value options) {
  if (command != workflow::recovery::PROJECT_WORKFLOW) return options;
  options["analysis_root"] = utils::under_repo_root(layout::ANALYSIS_DIR).string();
  return options;
}

// The caller's options of a deepwiki run from a folder below the repository root with the root's
// wiki named in full when the caller named none: the prompt's paths and its update-stage line then
// lead to the wiki whose progress the run reads, not to a new one in the current folder. Other
// runs' options unchanged.
Value with_root_wiki_dir(const std::string& command, Value options) {
  if (command != "deepwiki") return options;
  const Value* given = base::lookup(options, "wiki_dir");
  if (given != nullptr && !given->is_null() &&
      !(given->is_string() && given->get_ref<const std::string&>().empty()))
    return options;
  const fs::path wiki = utils::under_repo_root(layout::DEFAULT_WIKI_DIR);
  if (wiki != fs::path(layout::DEFAULT_WIKI_DIR)) options["wiki_dir"] = wiki.string();
  return options;
}

// The scope options (commits, since) that `options` set, as an object; empty when none is set.
Value scope_options(const Value& options) {
  Value scope = Value::object();
  for (const char* key : {"commits", "since"})
    if (const Value* value = base::lookup(options, key); value != nullptr && base::truthy(*value))
      scope[key] = *value;
  return scope;
}

// The options of a review or tests run that names no scope with the scope its loop was last
// started on, as the feature state recorded it, so that the lines printed for the run lead back
// to that scope; other runs' options unchanged. A state that cannot be read records no scope
// here (the run reports it).
Value with_recorded_scope(const std::string& command, const FeatureTarget& target, Value options) {
  if (!target.path || !target.state_exists ||
      std::find(exec::SCOPED_LOOP_WORKFLOWS.begin(), exec::SCOPED_LOOP_WORKFLOWS.end(), command) ==
          exec::SCOPED_LOOP_WORKFLOWS.end() ||
      exec::names_loop_scope(command, options))
    return options;
  Value recorded;
  try {
    recorded = state::FeatureStateManager(*target.path).get_prompt_context(command, "");
  } catch (const base::Error&) {
    return options;
  }
  const Value* scope = base::lookup(recorded, LOOP_SCOPE_KEY);
  if (scope == nullptr) return options;
  const Value kept = scope_options(*scope);
  for (const auto& [key, value] : kept.items()) options[key] = value;
  return options;
}

// Steps 11 to 13: records the stage "in_progress" before it runs (also when it then fails) and
// "completed" after a successful stage that ends the workflow, when the feature state file existed
// at the start; runs the stage in between. The scope a review or tests run names is recorded too,
// for the lines of later runs that name none.
void run_and_record(const exec::StateMachineExecutor& executor, const FeatureTarget& target,
                    const std::string& command, const std::string& stage_id,
                    const exec::ExecutionContext& context, std::ostream& out) {
  std::optional<state::FeatureStateManager> recorder;
  if (target.path && target.state_exists) recorder.emplace(*target.path);
  if (recorder) recorder->update_prompt(command, stage_id, "in_progress");
  if (recorder && exec::names_loop_scope(command, context.extra))
    recorder->update_prompt_context(command, {{LOOP_SCOPE_KEY, scope_options(context.extra)}});
  const exec::ExecutionResult result = executor.execute_stage(stage_id, context, true, out);
  if (result.success && recorder && result.is_terminal)
    recorder->update_prompt(command, stage_id, "completed");
}

}  // namespace

std::string _build_state_path(const std::optional<std::string>& feature_dir) {
  const std::string specs(layout::SPECS_DIR);
  const std::string state_file = "/" + std::string(layout::FEATURE_STATE_FILE);
  if (!feature_dir || feature_dir->empty()) return specs + "/<feature-dir>" + state_file;
  const std::string& dir = *feature_dir;
  const std::u32string chars = base::decode_utf8_lossy(dir);
  const bool absolute =
      dir.starts_with("/") || dir.starts_with("\\\\") || (chars.size() >= 2 && chars[1] == U':');
  if (absolute || dir.starts_with(specs + "/") || dir.starts_with(specs + "\\"))
    return dir + state_file;
  return specs + "/" + dir + state_file;
}

std::string corrupted_feature_state_recovery(const std::optional<fs::path>& folder,
                                             const std::optional<std::string>& feature_dir,
                                             const std::string& command) {
  // The placeholder path stands as it is; a real path is quoted for the shell.
  const std::string state_path =
      folder ? base::shell_quote(state::FeatureStateManager(*folder).state_file().string())
             : _build_state_path(std::nullopt);
  // specify starts over at its first stage only for a new feature; on a feature's branch the bare
  // command goes on with that feature after the branch setup its fresh record holds.
  std::string line =
      "rm " + state_path + " && " +
      (command == "specify" ? layout::workflow_command(command) : restart_command(command));
  // A folder the caller named stays named: off its branch the restart would find no feature.
  if (feature_dir && !feature_dir->empty())
    line += " --feature-dir=" + base::shell_quote(*feature_dir);
  return line;
}

std::int64_t _auto_detect_stage(const std::string& command,
                                const std::optional<std::string>& feature_dir,
                                const std::vector<std::string>& stages, std::ostream& out) {
  // 1.-4. The feature folder and its state file.
  const std::optional<fs::path> feature_path = detection_folder(feature_dir);
  if (!feature_path) return 1;
  const state::FeatureStateManager manager(*feature_path);
  if (!manager.exists()) return 1;

  // 5. The state; none that can be used starts at stage 1.
  Value state;
  try {
    state = manager.load();
  } catch (const base::FileNotFoundError&) {
    return 1;
  } catch (const base::KeyError&) {  // no reader throws it; kept as a "no usable state" case
    return 1;
  } catch (const base::AttributeError&) {  // no reader throws it; kept as a "no usable state" case
    return 1;
  }

  // 6.-7. The command's record; a finished workflow stays at its last stage.
  const Value* record = base::lookup(state, command);
  if (record == nullptr) return 1;
  const auto last = static_cast<std::int64_t>(stages.size());
  const Value* status = base::lookup(*record, "status");
  if (status != nullptr && status->is_string() && status->get<std::string>() == "completed")
    return last;

  // 8. The stage after the recorded one.
  const Value* current = base::lookup(*record, "current_stage");
  if (current == nullptr || !current->is_string() || current->get<std::string>().empty()) return 1;
  const std::string current_stage = current->get<std::string>();
  if (const auto it = std::find(stages.begin(), stages.end(), current_stage); it != stages.end())
    return std::min(static_cast<std::int64_t>(it - stages.begin()) + 2, last);

  base::Console console(out);
  console.print("[yellow]Warning:[/yellow] Stage '" + base::escape_markup(current_stage) +
                "' not found in available stages");
  console.print("  Available stages: " + base::escape_markup(available_stages_text(stages)));
  console.print("  Restarting workflow from stage 1");
  return 1;
}

exec::ExecutionContext _build_execution_context(const ContextInputs& inputs) {
  // The caller's options win over the stored values; the stored feature, ticket, scope and folder
  // never reach the context.
  const Value& options = inputs.options;
  const Value extra_context = without_keys(options, [](const std::string& key) {
    return key == "feature" || key == "jira" || key == "scope";
  });
  const Value state_context_filtered =
      without_keys(inputs.state_context, [&](const std::string& key) {
        return key == "scope" || key == "feature_dir" || key == "feature" || key == "jira" ||
               key == LOOP_SCOPE_KEY || extra_context.contains(key);
      });
  std::string feature_dir;
  if (inputs.feature_path)
    feature_dir = inputs.feature_path->string();
  else if (inputs.feature_dir)
    feature_dir = *inputs.feature_dir;

  std::vector<std::pair<std::string, Value>> named{
      {"command", inputs.command},
      {"stage_num", inputs.stage_num},
      {"total_stages", inputs.total_stages},
      {"feature_dir", feature_dir},
      {"feature", base::member_or(options, "feature", "")},
      {"jira", base::member_or(options, "jira", "")},
      {"scope", base::member_or(options, "scope", "A")},
      {"folder_exists", inputs.folder_exists},
      {"state_exists", inputs.state_exists},
  };
  for (const auto& [key, value] : state_context_filtered.items()) named.emplace_back(key, value);
  for (const auto& [key, value] : extra_context.items()) named.emplace_back(key, value);
  exec::ExecutionContext context = exec::ExecutionContext::from_named(named);
  context.feature_dir_option = inputs.feature_dir.value_or("");
  context.analysis_dir_option = inputs.analysis_dir_option;
  return context;
}

void run_staged_command(const std::string& command, std::optional<std::int64_t> stage,
                        std::optional<std::string> /*path*/, std::optional<std::string> feature_dir,
                        const Value& context, std::ostream& out) {
  // 1. The workflow of the command.
  const std::optional<exec::StateMachineExecutor> executor = exec::create_executor(command);
  if (!executor) {
    report_error(out, "Unknown workflow", "No workflow configuration found for command: " + command,
                 layout::command_line("--help"));
    return;
  }

  // 2. Its stage ids.
  const std::vector<std::string> stages = prompts::get_stage_order(command);
  if (stages.empty()) {
    report_error(out, "No fragments found", "No prompt fragments found for command: " + command,
                 restart_command(command));
    return;
  }

  // 3.-5. The feature folder and whether its state (or the wiki state) exists.
  const Value given_options = context.is_object() ? context : Value::object();
  const Value options = with_root_analysis_folder(
      command, with_root_wiki_dir(command, with_branch_analysis_dir(command, given_options)));
  const std::optional<FeatureTarget> target = find_target(command, feature_dir, options, out);
  if (!target) return;

  // 6.-8. The stage and its definition.
  if (!stage) stage = detect_stage(command, feature_dir, *target, stages, options, out);
  if (!stage) return;
  const ContextInputs run{.command = command,
                          .feature_dir = feature_dir,
                          .options = with_recorded_scope(command, *target, options),
                          .analysis_dir_option = analysis_dir_option(given_options)};
  const StageDefinition* stage_def = checked_stage(*executor, run, *stage, out);
  if (stage_def == nullptr) return;
  const std::string stage_id = stage_def->id;

  // 9. The prompt values kept in the feature state.
  const std::optional<Value> state_context =
      stored_prompt_values(*target, command, feature_dir, stage_id, out);
  if (!state_context) return;

  // 10. The execution context.
  const exec::ExecutionContext exec_context = _build_execution_context({
      .command = command,
      .stage_num = *stage,
      .total_stages = executor->total_stages(),
      .feature_path = target->path,
      .feature_dir = feature_dir,
      .folder_exists = target->folder_exists,
      .state_exists = target->state_exists,
      .options = options,
      .state_context = *state_context,
      .analysis_dir_option = analysis_dir_option(given_options),
  });

  // 11.-13. The stage itself, with its progress recorded.
  run_and_record(*executor, *target, command, stage_id, exec_context, out);
}

}  // namespace plovet::core::stages
