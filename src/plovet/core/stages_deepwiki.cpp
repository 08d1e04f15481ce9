// The deepwiki side of the staged command runner: where the wiki lives, the detection of the next
// deepwiki stage from the wiki state, and the completion block when no stage is left.

#include "plovet/core/stages.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <utility>

#include "plovet/base/errors.hpp"
#include "plovet/base/shellquote.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/emit.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/core/state.hpp"
#include "plovet/core/workflow/configs/deepwiki.hpp"

namespace plovet::core::stages {

namespace base = plovet::base;
namespace fs = std::filesystem;
using plovet::core::workflow::definitions::StageDefinition;

namespace {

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

// The position of `id` in `ids`, or nullopt.
std::optional<std::size_t> position_of(const std::vector<std::string>& ids, std::string_view id) {
  const auto it = std::find(ids.begin(), ids.end(), id);
  if (it == ids.end()) return std::nullopt;
  return static_cast<std::size_t>(it - ids.begin());
}

// Where the wiki lives, for the lines that name it. The default directory keeps the fixed texts;
// any other directory is named, and the command lines carry it as --wiki-dir, so following them
// acts on the wiki that was in use.
class WikiLocation {
 public:
  explicit WikiLocation(std::optional<std::string> option) : option_(std::move(option)) {}

  bool is_default() const {
    return !option_ || option_->empty() || *option_ == layout::DEFAULT_WIKI_DIR;
  }
  std::optional<fs::path> store_dir() const { return wiki_store_dir(option_); }

  // "rm <state file>" as a shell command. The default wiki is the repository root's: from the
  // root the line reads "rm wiki/state.json", from a folder below it names the file in full.
  std::string remove_state_command() const {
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
    next_steps.push_back("Start new wiki: " + wiki.remove_state_command() + " && " +
                         layout::command_line("deepwiki") + wiki.wiki_dir_option());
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

// The stages that `priority` lets through, in table order: all of them for none or "".
std::vector<const StageDefinition*> considered_stages(const std::optional<std::string>& priority) {
  const auto& workflow = workflow::configs::deepwiki::DEEPWIKI_WORKFLOW();
  if (priority && !priority->empty()) return workflow.get_stages_by_priority(*priority);
  std::vector<const StageDefinition*> stage_defs;
  for (const StageDefinition& stage : workflow.stages()) stage_defs.push_back(&stage);
  return stage_defs;
}

}  // namespace

std::optional<std::int64_t> _auto_detect_deepwiki_stage(
    const std::vector<std::string>& /*stages*/, const std::optional<std::string>& priority,
    const std::optional<std::string>& wiki_dir) {
  // 1.-3. The considered stages and their ids.
  const std::vector<const StageDefinition*> stage_defs = considered_stages(priority);
  std::vector<std::string> stage_ids;
  for (const StageDefinition* stage : stage_defs) stage_ids.push_back(stage->id);
  const std::int64_t first_stage =
      stage_defs.empty() ? 1 : static_cast<int>(stage_defs.front()->stage_num);

  // 4.-6. The wiki state; none that can be used starts at the first considered stage.
  const state::WikiStateManager manager(wiki_store_dir(wiki_dir));
  if (!manager.exists()) return first_stage;
  state::WikiState state;
  try {
    state = manager.load();
  } catch (const base::FileNotFoundError&) {
    return first_stage;
  } catch (const base::KeyError&) {  // no reader throws it; kept as a "no usable state" case
    return first_stage;
  } catch (const base::AttributeError&) {  // no reader throws it; kept as a "no usable state" case
    return first_stage;
  }
  // 7. A finished wiki.
  if (state.workflow_complete) return std::nullopt;

  // 8. The furthest considered stage that counts as done; -1 for none.
  std::int64_t highest_completed_idx = -1;
  for (const std::string& id : state.stages_complete)
    if (const std::optional<std::size_t> index = position_of(stage_ids, id))
      highest_completed_idx = std::max(highest_completed_idx, static_cast<std::int64_t>(*index));

  // 9. The current stage: a pending one runs next; a started one counts as done.
  if (!state.current_stage.empty()) {
    const std::optional<std::size_t> current_idx = position_of(stage_ids, state.current_stage);
    const bool already_complete =
        position_of(state.stages_complete, state.current_stage).has_value();
    if (current_idx && !already_complete) {
      if (state.current_status == "pending") return stage_defs[*current_idx]->stage_num;
      if (state.current_status == "in_progress" || state.current_status.empty())
        highest_completed_idx =
            std::max(highest_completed_idx, static_cast<std::int64_t>(*current_idx));
    }
  }

  // 10. The stage after the furthest one done.
  const std::int64_t next_idx = highest_completed_idx + 1;
  if (next_idx >= static_cast<std::int64_t>(stage_defs.size())) return std::nullopt;
  return stage_defs[static_cast<std::size_t>(next_idx)]->stage_num;
}

std::string corrupted_wiki_state_recovery(const std::optional<std::string>& wiki_dir) {
  const WikiLocation wiki(wiki_dir);
  return wiki.remove_state_command() + " && " + layout::stage_command("deepwiki", 1) +
         wiki.wiki_dir_option();
}

bool _wiki_state_exists(const Value& options) {
  return state::WikiStateManager(WikiLocation(option_text(options, "wiki_dir")).store_dir())
      .exists();
}

std::optional<std::int64_t> _detect_deepwiki_stage(const std::vector<std::string>& stages,
                                                   const Value& options, std::ostream& out) {
  const std::optional<std::string> priority = option_text(options, "priority");
  const std::optional<std::string> wiki_dir = option_text(options, "wiki_dir");
  const WikiLocation wiki(wiki_dir);
  std::optional<std::int64_t> stage;
  try {
    stage = _auto_detect_deepwiki_stage(stages, priority, wiki_dir);
  } catch (const base::JsonDecodeError& error) {
    emit::emit_error("Corrupted state file",
                     std::string("Wiki state file is corrupted: ") + error.what(),
                     {.recovery_cmd = corrupted_wiki_state_recovery(wiki_dir), .details = {}}, out);
    return std::nullopt;
  }
  if (!stage) complete_deepwiki(priority, wiki, out);
  return stage;
}

}  // namespace plovet::core::stages
