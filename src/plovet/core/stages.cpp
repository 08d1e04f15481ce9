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
#include "plovet/core/state.hpp"
#include "plovet/core/utils.hpp"
#include "plovet/core/workflow/configs/deepwiki.hpp"
#include "plovet/core/workflow/executor.hpp"
#include "plovet/setup/check_cmd.hpp"

namespace plovet::core::stages {

namespace base = plovet::base;
namespace fs = std::filesystem;
namespace exec = plovet::core::workflow::executor;
using plovet::core::workflow::definitions::StageDefinition;

namespace {

// Feature folders named on the command line are looked up under this folder of the current
// directory.
const fs::path kSpecsDir(layout::SPECS_DIR);

void report_error(std::ostream& out, std::string_view error_type, std::string_view message,
                  std::string_view recovery_cmd) {
  emit::emit_error(error_type, message, {.recovery_cmd = std::string(recovery_cmd), .details = {}}, out);
}

// "diduvoder <command> --stage=1", the usual way back to the start of a workflow.
std::string restart_command(const std::string& command) { return layout::stage_command(command, 1); }

bool contains(const CommandSet& set, std::string_view command) { return set.find(command) != set.end(); }

// The option `key` of the caller's options as text: nullopt when absent or null; a value that
// is not a text in its text form.
std::optional<std::string> option_text(const Value& options, std::string_view key) {
  const Value* value = base::lookup(options, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  return base::text_form(*value);
}

// The directory handed to the wiki state store: nullopt (its default) for an absent or empty
// option.
std::optional<fs::path> wiki_store_dir(const std::optional<std::string>& wiki_dir) {
  if (!wiki_dir || wiki_dir->empty()) return std::nullopt;
  return fs::path(*wiki_dir);
}

// Where the wiki lives, for the lines that name it. The default directory keeps the fixed texts;
// any other directory is named, and the command lines carry it as --wiki-dir, so following them
// acts on the wiki that was in use.
class WikiLocation {
 public:
  explicit WikiLocation(std::optional<std::string> option) : option_(std::move(option)) {}

  bool is_default() const { return !option_ || option_->empty() || *option_ == layout::DEFAULT_WIKI_DIR; }
  std::optional<fs::path> store_dir() const { return wiki_store_dir(option_); }

  // "rm <state file>" as a shell command.
  std::string remove_state_command() const {
    if (is_default()) return "rm " + default_state_file();
    return "rm " + base::shell_quote(state::WikiStateManager(store_dir()).state_file().string());
  }
  // The option that points the next run at this wiki ("" for the default), with a leading blank.
  std::string wiki_dir_option() const {
    if (is_default()) return "";
    return " --wiki-dir=" + base::shell_quote(*option_);
  }
  // The directory as a folder name ending in "/".
  std::string folder_text() const {
    if (is_default()) return std::string(layout::DEFAULT_WIKI_DIR) + "/";
    return option_->back() == '/' ? *option_ : *option_ + "/";
  }

 private:
  static std::string default_state_file() {
    return std::string(layout::DEFAULT_WIKI_DIR) + "/" + std::string(layout::WIKI_STATE_FILE);
  }

  std::optional<std::string> option_;
};

// The completion block of a deepwiki run that has no stage left, and the marking of the wiki
// state as complete when every stage was asked for.
void complete_deepwiki(const std::optional<std::string>& priority, const WikiLocation& wiki,
                       std::ostream& out) {
  const bool is_full_workflow = !priority || base::to_upper(*priority) == "P3";
  const std::string priority_desc =
      priority && !priority->empty() ? " (priority " + *priority + ")" : std::string();
  std::vector<std::string> next_steps{"Review generated documentation in " + wiki.folder_text()};
  if (is_full_workflow)
    next_steps.push_back("Start new wiki: " + wiki.remove_state_command() + " && " + layout::command_line("deepwiki") +
                         wiki.wiki_dir_option());
  else
    next_steps.push_back("Run with higher priority to generate more docs (e.g., --priority=P3)");
  emit::emit_complete({.title = "DeepWiki Complete",
                       .summary = "All" + priority_desc + " stages have been completed.",
                       .next_steps = std::move(next_steps),
                       .artifacts = {}},
                      out);
  if (!is_full_workflow) return;
  const state::WikiStateManager manager(wiki.store_dir());
  if (manager.exists()) manager.complete_workflow();
}

// The recovery line of a corrupted feature state: the placeholder path as it stands, a real
// path quoted for the shell.
std::string remove_feature_state_command(const std::optional<std::string>& feature_dir,
                                         const std::string& command) {
  const std::string state_path = _build_state_path(feature_dir);
  const bool named = feature_dir && !feature_dir->empty();
  return "rm " + (named ? base::shell_quote(state_path) : state_path) + " && " + restart_command(command);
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

// The first five ids joined by ", ", with "..." right after the fifth when more follow.
std::string available_stages_text(const std::vector<std::string>& stages) {
  const std::size_t shown = std::min<std::size_t>(stages.size(), 5);
  std::string text = base::join({stages.begin(), stages.begin() + static_cast<std::ptrdiff_t>(shown)}, ", ");
  if (stages.size() > 5) text += "...";
  return text;
}

// The position of `id` in `ids`, or nullopt.
std::optional<std::size_t> position_of(const std::vector<std::string>& ids, std::string_view id) {
  const auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return std::nullopt;
  return static_cast<std::size_t>(it - ids.begin());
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

}  // namespace

std::string _build_state_path(const std::optional<std::string>& feature_dir) {
  const std::string specs(layout::SPECS_DIR);
  const std::string state_file = "/" + std::string(layout::FEATURE_STATE_FILE);
  if (!feature_dir || feature_dir->empty()) return specs + "/<feature-dir>" + state_file;
  const std::string& dir = *feature_dir;
  const std::u32string chars = base::decode_utf8_lossy(dir);
  const bool absolute = dir.starts_with("/") || dir.starts_with("\\\\") ||
                        (chars.size() >= 2 && chars[1] == U':');
  if (absolute || dir.starts_with(specs + "/") || dir.starts_with(specs + "\\")) return dir + state_file;
  return specs + "/" + dir + state_file;
}

std::int64_t _auto_detect_stage(const std::string& command, const std::optional<std::string>& feature_dir,
                                const std::vector<std::string>& stages, std::ostream& out) {
  const std::optional<fs::path> feature_path = detection_folder(feature_dir);
  if (!feature_path) return 1;

  const state::FeatureStateManager manager(*feature_path);
  if (!manager.exists()) return 1;
  Value state;
  try {
    state = manager.load();
  } catch (const base::FileNotFoundError&) {
    return 1;
  } catch (const base::KeyError&) {  // a state of the wrong shape
    return 1;
  } catch (const base::AttributeError&) {
    return 1;
  }

  const Value* record = base::lookup(state, command);
  if (record == nullptr) return 1;
  const auto last = static_cast<std::int64_t>(stages.size());
  const Value* status = base::lookup(*record, "status");
  if (status != nullptr && status->is_string() && status->get<std::string>() == "completed") return last;

  const Value* current = base::lookup(*record, "current_stage");
  if (current == nullptr || !current->is_string() || current->get<std::string>().empty()) return 1;
  const std::string current_stage = current->get<std::string>();
  if (const std::optional<std::size_t> index = position_of(stages, current_stage))
    return std::min(static_cast<std::int64_t>(*index) + 2, last);

  base::Console console(out);
  console.print("[yellow]Warning:[/yellow] Stage '" + base::escape_markup(current_stage) +
                "' not found in available stages");
  console.print("  Available stages: " + base::escape_markup(available_stages_text(stages)));
  console.print("  Restarting workflow from stage 1");
  return 1;
}

std::optional<std::int64_t> _auto_detect_deepwiki_stage(const std::vector<std::string>& /*stages*/,
                                                        const std::optional<std::string>& priority,
                                                        const std::optional<std::string>& wiki_dir) {
  const auto& workflow = workflow::configs::deepwiki::DEEPWIKI_WORKFLOW();
  std::vector<const StageDefinition*> stage_defs;
  if (priority && !priority->empty()) {
    stage_defs = workflow.get_stages_by_priority(*priority);
  } else {
    for (const StageDefinition& stage : workflow.stages()) stage_defs.push_back(&stage);
  }
  std::vector<std::string> stage_ids;
  for (const StageDefinition* stage : stage_defs) stage_ids.push_back(stage->id);
  const std::int64_t first_stage = stage_defs.empty() ? 1 : static_cast<int>(stage_defs.front()->stage_num);

  const state::WikiStateManager manager(wiki_store_dir(wiki_dir));
  if (!manager.exists()) return first_stage;
  state::WikiState state;
  try {
    state = manager.load();
  } catch (const base::FileNotFoundError&) {
    return first_stage;
  } catch (const base::KeyError&) {  // a state of the wrong shape
    return first_stage;
  } catch (const base::AttributeError&) {
    return first_stage;
  }
  if (state.workflow_complete) return std::nullopt;

  // The furthest considered stage that counts as done; -1 for none.
  std::int64_t highest_completed_idx = -1;
  for (const std::string& id : state.stages_complete)
    if (const std::optional<std::size_t> index = position_of(stage_ids, id))
      highest_completed_idx = std::max(highest_completed_idx, static_cast<std::int64_t>(*index));

  if (!state.current_stage.empty()) {
    const std::optional<std::size_t> current_idx = position_of(stage_ids, state.current_stage);
    const bool already_complete = position_of(state.stages_complete, state.current_stage).has_value();
    if (current_idx && !already_complete) {
      // A pending stage runs next; a started one counts as done.
      if (state.current_status == "pending") return stage_defs[*current_idx]->stage_num;
      if (state.current_status == "in_progress" || state.current_status.empty())
        highest_completed_idx = std::max(highest_completed_idx, static_cast<std::int64_t>(*current_idx));
    }
  }

  const std::int64_t next_idx = highest_completed_idx + 1;
  if (next_idx >= static_cast<std::int64_t>(stage_defs.size())) return std::nullopt;
  return stage_defs[static_cast<std::size_t>(next_idx)]->stage_num;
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

  // 3. Stage numbers are checked against the table, not against the stage order.
  const std::int64_t total_stages = executor->total_stages();
  const bool is_standalone = contains(STANDALONE_COMMANDS, command);
  const bool is_deepwiki = command == "deepwiki";
  const Value options = context.is_object() ? context : Value::object();
  std::optional<fs::path> feature_path;
  std::optional<state::FeatureStateManager> state_manager;
  bool folder_exists = false;
  bool state_exists = false;

  // 4. The feature folder and whether its state exists.
  if (!is_standalone) {
    const fs::path repo_root = utils::find_repo_root();
    if (feature_dir && !feature_dir->empty()) {
      feature_path = state::resolve_feature_folder(*feature_dir, kSpecsDir);
    } else {
      feature_path = setup::check_cmd::find_feature_dir(repo_root);
      if (!feature_path && !contains(BRANCH_AGNOSTIC_COMMANDS, command)) {
        report_error(out, "No feature branch detected",
                     "You must be on a feature branch to run this command. The current branch does not "
                     "match any feature directory in " + std::string(layout::SPECS_DIR) + "/.",
                     layout::command_line("create-feature 'your feature'  OR  git checkout <feature-branch>"));
        return;
      }
    }
    if (feature_path) {
      folder_exists = base::fsx::exists(*feature_path);
      state_manager.emplace(*feature_path);
      state_exists = state_manager->exists();
    }
  }

  // 5. For deepwiki, whether the wiki state exists.
  const WikiLocation wiki(is_deepwiki ? option_text(options, "wiki_dir") : std::nullopt);
  if (is_deepwiki) state_exists = state::WikiStateManager(wiki.store_dir()).exists();

  // 6. The stage, when none is given.
  if (!stage) {
    if (is_deepwiki) {
      const std::optional<std::string> priority = option_text(options, "priority");
      try {
        stage = _auto_detect_deepwiki_stage(stages, priority, option_text(options, "wiki_dir"));
      } catch (const base::JsonDecodeError& error) {
        report_error(out, "Corrupted state file",
                     std::string("Wiki state file is corrupted: ") + error.what(),
                     wiki.remove_state_command() + " && " + layout::stage_command("deepwiki", 1) +
                         wiki.wiki_dir_option());
        return;
      }
      if (!stage) {
        complete_deepwiki(priority, wiki, out);
        return;
      }
    } else if (is_standalone) {
      stage = 1;
    } else {
      try {
        stage = _auto_detect_stage(command, feature_dir, stages, out);
      } catch (const base::JsonDecodeError& error) {
        report_error(out, "Corrupted state file",
                     std::string("Feature state file is corrupted: ") + error.what(),
                     remove_feature_state_command(feature_dir, command));
        return;
      }
    }
  }

  // 7. The stage must be one of the workflow's.
  const std::int64_t stage_num = *stage;
  if (stage_num < 1 || stage_num > total_stages) {
    report_error(out, "Invalid stage",
                 "Stage " + std::to_string(stage_num) + " is not valid. Command '" + command + "' has " +
                     std::to_string(total_stages) + " stages.",
                 restart_command(command));
    return;
  }

  // 8. Its definition.
  const StageDefinition* stage_def = executor->get_stage_by_num(stage_num);
  if (stage_def == nullptr) {
    report_error(out, "Stage not found",
                 "Stage " + std::to_string(stage_num) + " not found in workflow configuration",
                 restart_command(command));
    return;
  }
  const std::string stage_id = stage_def->id;

  // 9. The prompt values kept in the feature state for this command and stage.
  Value state_context = Value::object();
  if (state_manager && state_exists) {
    try {
      state_context = state_manager->get_prompt_context(command, stage_id);
    } catch (const base::FileNotFoundError& error) {
      report_error(out, "State file error", error.what(), layout::command_line("create-feature 'your feature description'"));
      return;
    } catch (const base::JsonDecodeError& error) {
      report_error(out, "State file error", error.what(), layout::command_line("create-feature 'your feature description'"));
      return;
    }
  }

  // 10. The execution context. The caller's options win over the stored values; the stored
  // feature, ticket, scope and folder never reach the context.
  const Value extra_context = without_keys(
      options, [](const std::string& key) { return key == "feature" || key == "jira" || key == "scope"; });
  const Value state_context_filtered = without_keys(state_context, [&](const std::string& key) {
    return key == "scope" || key == "feature_dir" || key == "feature" || key == "jira" ||
           extra_context.contains(key);
  });
  std::string context_feature_dir;
  if (feature_path) context_feature_dir = feature_path->string();
  else if (feature_dir) context_feature_dir = *feature_dir;

  std::vector<std::pair<std::string, Value>> named{
      {"command", command},
      {"stage_num", stage_num},
      {"total_stages", total_stages},
      {"feature_dir", context_feature_dir},
      {"feature", base::member_or(options, "feature", "")},
      {"jira", base::member_or(options, "jira", "")},
      {"scope", base::member_or(options, "scope", "A")},
      {"folder_exists", folder_exists},
      {"state_exists", state_exists},
  };
  for (const auto& [key, value] : state_context_filtered.items()) named.emplace_back(key, value);
  for (const auto& [key, value] : extra_context.items()) named.emplace_back(key, value);
  const exec::ExecutionContext exec_context = exec::ExecutionContext::from_named(named);

  // 11. Recorded before the stage runs, also when it then fails.
  const bool records_progress = state_manager && state_exists;
  if (records_progress) state_manager->update_prompt(command, stage_id, "in_progress");

  // 12. The stage itself.
  const exec::ExecutionResult result = executor->execute_stage(stage_id, exec_context, true, out);

  // 13. A finished workflow.
  if (result.success && records_progress && result.is_terminal)
    state_manager->update_prompt(command, stage_id, "completed");
}

}  // namespace plovet::core::stages
