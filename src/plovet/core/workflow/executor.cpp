#include "plovet/core/workflow/executor.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/log.hpp"
#include "plovet/base/shellquote.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/base/value_checks.hpp"
#include "plovet/core/emit.hpp"
#include "plovet/core/git.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/core/prompts.hpp"
#include "plovet/core/workflow/configs/registry.hpp"
#include "plovet/core/workflow/guards.hpp"
#include "plovet/core/workflow/helpers.hpp"
#include "plovet/core/workflow/recovery.hpp"

namespace plovet::core::workflow::executor {

namespace base = plovet::base;
using definitions::StageDefinition;

namespace {

constexpr const char* kLoggerName = "plovet.core.workflow.executor";

constexpr std::string_view kDefaultScopeCommand =
    "MAIN=$(git symbolic-ref refs/remotes/origin/HEAD 2>/dev/null | sed "
    "'s@^refs/remotes/origin/@@'); [ -n \"$MAIN\" ] || MAIN=main\n"
    "git diff --name-only \"$MAIN\"...HEAD 2>/dev/null; git diff --name-only HEAD 2>/dev/null";

// The empty tree of the repository the line runs in, as the start of a diff that lists every file
// of HEAD.
constexpr std::string_view kEmptyTree = "$(git hash-object -t tree /dev/null)";

// The commit count `commits` as a number: an integer, or a text of decimal digits (as the command
// line gives it); nullopt for anything else.
std::optional<std::int64_t> commit_count(const Value& commits) {
  if (std::optional<std::int64_t> number = base::exact_int64(commits)) return number;
  if (!commits.is_string()) return std::nullopt;
  const std::string& text = commits.get_ref<const std::string&>();
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// The extra value under `key` when it is set (present and counting as true), else nullptr.
const Value* set_extra(const ExecutionContext& context, std::string_view key) {
  const Value* value = base::lookup(context.extra, key);
  return value != nullptr && base::truthy(*value) ? value : nullptr;
}

// The text form of `value` as one shell word.
std::string shell_word(const Value& value) { return base::shell_quote(base::text_form(value)); }

// " --wiki-dir=…", " --priority=…" and " --component=…" for the options that are set, in this
// order. The default wiki directory "wiki" is never carried.
std::string wiki_options(const ExecutionContext& context) {
  std::string pieces;
  if (const Value* wiki_dir = set_extra(context, "wiki_dir");
      wiki_dir != nullptr && !(wiki_dir->is_string() &&
                               wiki_dir->get_ref<const std::string&>() == layout::DEFAULT_WIKI_DIR))
    pieces += " --wiki-dir=" + shell_word(*wiki_dir);
  if (const Value* priority = set_extra(context, "priority"))
    pieces += " --priority=" + shell_word(*priority);
  if (const Value* component = set_extra(context, "component"))
    pieces += " --component=" + shell_word(*component);
  return pieces;
}

// The count of the pass that begins after this one: `iterations` plus one when it is a whole
// number (true and false count as 1 and 0), else 1. Saturates at the largest unsigned count.
Value next_iteration_of(const ExecutionContext& context) {
  const Value* iterations = base::lookup(context.extra, "iterations");
  if (iterations == nullptr) return 1;
  if (iterations->is_boolean()) return iterations->get<bool>() ? 2 : 1;
  if (iterations->is_number_unsigned()) {
    auto count = iterations->get<std::uint64_t>();
    return count == std::numeric_limits<std::uint64_t>::max() ? count : count + 1;
  }
  if (iterations->is_number_integer()) {
    auto count = iterations->get<std::int64_t>();
    if (count == std::numeric_limits<std::int64_t>::max())
      return static_cast<std::uint64_t>(count) + 1;
    return count + 1;
  }
  return 1;
}

std::string text_argument(const std::string& name, const Value& value) {
  if (!value.is_string()) throw base::TypeError("argument '" + name + "' must be text");
  return value.get<std::string>();
}

std::int64_t integer_argument(const std::string& name, const Value& value) {
  if (const std::optional<std::int64_t> integer = base::exact_int64(value)) return *integer;
  throw base::TypeError("argument '" + name + "' must be an integer");
}

bool truth_argument(const std::string& name, const Value& value) {
  if (!value.is_boolean()) throw base::TypeError("argument '" + name + "' must be true or false");
  return value.get<bool>();
}

// The WORKFLOW_ARTIFACTS value of `workflow`, empty when it has no row.
std::string_view artifacts_of(std::string_view workflow) {
  for (const auto& [name, artifacts] : WORKFLOW_ARTIFACTS)
    if (name == workflow) return artifacts;
  return {};
}

// The feature folder's name as update-stage takes it: `feature_dir` without one leading "specs/"
// or "specs" and a backslash; any other text (an absolute path, say) unchanged.
std::string_view feature_folder_name(std::string_view feature_dir) {
  if (!feature_dir.starts_with(layout::SPECS_DIR)) return feature_dir;
  const std::string_view rest = feature_dir.substr(layout::SPECS_DIR.size());
  if (rest.starts_with('/') || rest.starts_with('\\')) return rest.substr(1);
  return feature_dir;
}

// The first next step of a completed workflow inside a feature folder: the command that records
// the stage as completed, with the workflow's artifacts option.
std::string required_update_line(std::string_view stage_id, std::string_view workflow,
                                 std::string_view feature_dir) {
  std::string line = "[!] REQUIRED: ";
  line +=
      layout::command_line("update-stage " + base::shell_quote(stage_id) +
                           " --status=completed --prompt=" + base::shell_quote(workflow) +
                           " --feature-dir=" + base::shell_quote(feature_folder_name(feature_dir)));
  const std::string_view artifacts = artifacts_of(workflow);
  // The placeholder is quoted: a line run with it left in reaches update-stage, which says what
  // goes there, instead of failing as shell syntax.
  if (artifacts == "*")
    line += " --artifacts='<generated-files>'";
  else if (!artifacts.empty())
    line += " --artifacts=" + std::string(artifacts);
  return line;
}

// The title of the completion block of `workflow`: its name in title case, with the spelling
// the wiki workflow uses for itself.
std::string completion_title(std::string_view workflow) {
  if (workflow == "deepwiki") return "DeepWiki Complete";
  return base::title_case(workflow) + " Complete";
}

// Splits "<type>: <message>" at its first ": "; without one, the whole text is the type.
std::pair<std::string, std::string> split_error(const std::string& error) {
  const auto cut = error.find(": ");
  if (cut == std::string::npos) return {error, ""};
  return {error.substr(0, cut), error.substr(cut + 2)};
}

}  // namespace

ExecutionContext ExecutionContext::from_named(
    const std::vector<std::pair<std::string, Value>>& named) {
  ExecutionContext context;
  std::unordered_set<std::string> seen;
  for (const auto& [name, value] : named) {
    if (!seen.insert(name).second)
      throw base::TypeError("got multiple values for argument '" + name + "'");
    if (name == "command")
      context.command = text_argument(name, value);
    else if (name == "stage_num")
      context.stage_num = integer_argument(name, value);
    else if (name == "total_stages")
      context.total_stages = integer_argument(name, value);
    else if (name == "feature_dir")
      context.feature_dir = text_argument(name, value);
    else if (name == "feature")
      context.feature = value;
    else if (name == "jira")
      context.jira = value;
    else if (name == "scope")
      context.scope = value;
    else if (name == "folder_exists")
      context.folder_exists = truth_argument(name, value);
    else if (name == "state_exists")
      context.state_exists = truth_argument(name, value);
    else if (name == "analysis_dir")
      context.analysis_dir = value;
    else if (name == "project_path")
      context.project_path = value;
    else if (name == "chunk")
      context.chunk = value;
    else
      context.extra[name] = value;
  }
  if (!seen.count("command")) throw base::TypeError("missing required argument: 'command'");
  return context;
}

Value ExecutionContext::to_dict() const {
  Value dict = Value::object();
  dict["command"] = command;
  dict["stage"] = stage_num;
  dict["total_stages"] = total_stages;
  dict["feature_dir"] = feature_dir;
  dict["feature"] = feature;
  dict["jira"] = jira;
  dict["scope"] = scope;
  dict["folder_exists"] = folder_exists;
  dict["state_exists"] = state_exists;
  dict["analysis_dir"] = analysis_dir;
  dict["project_path"] = project_path;
  dict["chunk"] = chunk;
  dict["next_command"] = layout::workflow_command(command) + wiki_options(*this);
  dict["scope_command"] = _build_scope_command();
  dict["next_iteration"] = next_iteration_of(*this);
  // An extra value under a key already present replaces it in its place; others follow in order.
  if (extra.is_object())
    for (const auto& [key, value] : extra.items()) dict[key] = value;
  return dict;
}

std::string ExecutionContext::_build_scope_command() const {
  // Where the scope reaches back past the first commit, there is no commit to diff from: the
  // files come from a diff against the empty tree, which lists every file of HEAD.
  if (const Value* commits = set_extra(*this, "commits")) {
    const std::string count = shell_word(*commits);
    const std::optional<std::int64_t> number = commit_count(*commits);
    const std::string from =
        number && git::history_shorter_than(*number) ? std::string(kEmptyTree) : "HEAD~" + count;
    return "git log --oneline -n " + count + " && git diff " + from + "..HEAD --name-only";
  }
  if (const Value* since = set_extra(*this, "since")) {
    const std::string date = base::shell_quote_double(base::text_form(*since));
    if (git::first_commit_since(base::text_form(*since)))
      return "git log --oneline --since=" + date + " && git diff " + std::string(kEmptyTree) +
             "..HEAD --name-only";
    // The loop runs once for the oldest commit in range and not at all when none is: no range
    // "^..HEAD" that git would refuse.
    return "git log --oneline --since=" + date + " && for c in $(git log --since=" + date +
           " --format=%H | tail -1); do git diff \"$c\"^..HEAD --name-only; done";
  }
  return std::string(kDefaultScopeCommand);
}

std::optional<std::string> StateMachineExecutor::build_next_command(
    const definitions::StageDefinition& stage, const ExecutionContext& context,
    std::optional<std::int64_t> next_stage_num) const {
  if (!next_stage_num) return std::nullopt;
  // Going back (review and tests alternate between their stages) must name the stage: stage
  // detection only ever moves forward. Such a move starts a new pass, whose count is carried.
  // A line that carries a review scope names the stage too: without one, the next run would
  // start a new loop on that scope.
  const bool backward = *next_stage_num <= static_cast<std::int64_t>(stage.stage_num);
  const bool detects_stage = !backward && !names_loop_scope(context.command, context.extra) &&
                             (stage.creates_folder || context.state_exists);

  std::string line = layout::workflow_command(context.command);
  if (!detects_stage) line += " --stage=" + std::to_string(*next_stage_num);
  line += _build_carried_options(context);
  if (backward)
    line += " --iterations=" + shell_word(next_iteration_of(context));
  else if (const Value* iterations = set_extra(context, "iterations"))
    line += " --iterations=" + shell_word(*iterations);
  return line;
}

std::string StateMachineExecutor::_build_preserved_flags(const ExecutionContext& context) const {
  std::string flags = wiki_options(context);
  if (const Value* commits = set_extra(context, "commits"))
    flags += " --commits=" + shell_word(*commits);
  if (const Value* since = set_extra(context, "since"))
    flags += " --since=" + base::shell_quote_double(base::text_form(*since));
  return flags;
}

std::string StateMachineExecutor::_build_carried_options(const ExecutionContext& context,
                                                         bool with_analysis_dir) const {
  std::string options = _build_preserved_flags(context);
  if (with_analysis_dir && !context.analysis_dir_option.empty())
    options += " --analysis-dir=" + base::shell_quote(context.analysis_dir_option);
  // A folder the caller named stays named: without it the next run would take the feature of the
  // current branch.
  if (!context.feature_dir_option.empty())
    options += " --feature-dir=" + base::shell_quote(context.feature_dir_option);
  return options;
}

const StageDefinition* StateMachineExecutor::get_stage_by_num(std::int64_t stage_num) const {
  if (stage_num < std::numeric_limits<int>::min() || stage_num > std::numeric_limits<int>::max())
    return nullptr;
  return machine_.get_stage_by_num(static_cast<int>(stage_num));
}

std::optional<std::string> StateMachineExecutor::get_stage_id_for_num(
    std::int64_t stage_num) const {
  const StageDefinition* stage = get_stage_by_num(stage_num);
  if (stage == nullptr) return std::nullopt;
  return stage->id;
}

StageCheck StateMachineExecutor::validate_stage(std::string_view stage_id,
                                                const ExecutionContext& context) const {
  const machine::ExecutionCheck check = machine_.can_execute(stage_id, context.to_dict());
  StageCheck result{.may_run = check.allowed, .errors = {}};
  if (check.allowed) return result;
  for (const auto& failure : check.failures)
    result.errors.push_back(failure.guard->error_type + ": " + failure.error);
  return result;
}

NextStage StateMachineExecutor::get_next_stage(std::string_view current_stage_id,
                                               const ExecutionContext& context) const {
  std::optional<std::string> next_id = machine_.get_next_stage(current_stage_id, context.to_dict());
  if (!next_id) return {};
  const StageDefinition* next = machine_.get_stage(*next_id);
  if (next == nullptr) return {std::move(next_id), std::nullopt};
  return {std::move(next_id), static_cast<std::int64_t>(next->stage_num)};
}

std::optional<RenderedPrompt> StateMachineExecutor::load_prompt(const StageDefinition& stage,
                                                                const ExecutionContext& context,
                                                                int chunk) const {
  std::string fragment = stage.fragment;
  if (chunk > 0 && stage.is_chunked()) {
    const std::string scope = base::text_form(context.scope);
    const definitions::ChunkMap* chunks = stage.get_chunks(scope);
    const std::string* chunk_fragment = chunks != nullptr ? chunks->find(chunk) : nullptr;
    if (chunk_fragment != nullptr) {
      fragment = *chunk_fragment;
    } else {
      std::vector<int> available;
      if (chunks != nullptr)
        for (const auto& [number, id] : *chunks) available.push_back(number);
      base::get_logger(kLoggerName)
          ->warn(
              fmt::runtime("Chunk {} not found for stage '{}' scope '{}'. Available chunks: [{}]. "
                           "Falling back to default fragment."),
              chunk, std::string(stage.id), scope, fmt::join(available, ", "));
    }
  }

  std::string template_text;
  try {
    template_text = prompts::get_prompt_fragment(workflow_name(), fragment);
  } catch (const base::FileNotFoundError&) {
    return std::nullopt;
  }
  std::string content = prompts::render_prompt(template_text, context.to_dict());
  std::string title = _extract_title(content, stage);
  return RenderedPrompt{std::move(content), std::move(title)};
}

int StateMachineExecutor::get_chunk_count(const StageDefinition& stage,
                                          std::string_view scope) const {
  if (!stage.is_chunked()) return 0;
  const definitions::ChunkMap* chunks = stage.get_chunks(scope);
  return chunks == nullptr ? 0 : static_cast<int>(chunks->size());
}

ExecutionResult StateMachineExecutor::execute_stage(std::string_view stage_id,
                                                    const ExecutionContext& context,
                                                    bool emit_output, std::ostream& out) const {
  const StageDefinition* stage = machine_.get_stage(stage_id);
  if (stage == nullptr)
    return {.errors = {"Stage '" + std::string(stage_id) + "' not found in workflow '" +
                       workflow_name() + "'"}};

  StageCheck check = validate_stage(stage_id, context);
  if (!check.may_run) {
    if (emit_output && !check.errors.empty()) {
      auto [error_type, message] = split_error(check.errors.front());
      // The recovery command comes from a fresh evaluation; a guard that now passes offers none.
      const auto failures = machine_.validate_guards(stage_id, context.to_dict());
      // A project path that was never given is not one that does not exist.
      if (!failures.empty() && failures.front().guard->name == "requires_project_path" &&
          !base::truthy(context.project_path))
        message = std::string(NO_PROJECT_PATH_MESSAGE);
      std::string recovery = failures.empty()
                                 ? std::string()
                                 : recovery_command(*failures.front().guard, *stage, context);
      emit::emit_error(error_type, message, {.recovery_cmd = std::move(recovery)}, out);
    }
    return {.errors = std::move(check.errors)};
  }

  std::optional<RenderedPrompt> prompt = load_prompt(*stage, context);
  if (!prompt) {
    std::string error = "Prompt fragment not found: " + workflow_name() + "/" + stage->fragment;
    if (emit_output)
      emit::emit_error("Fragment not found", error,
                       {.recovery_cmd = recovery::restart_command(workflow_name())}, out);
    return {.errors = {std::move(error)}};
  }

  NextStage next = get_next_stage(stage_id, context);
  const bool terminal = stage->is_terminal || !next.id;
  std::optional<std::string> next_command = build_next_command(*stage, context, next.num);

  if (emit_output) {
    // The context is listed with the first stage only.
    Value shown_context = stage->stage_num == 1 ? context.to_dict() : Value(nullptr);
    if (!terminal) {
      emit::emit_stage(stage->stage_num, context.total_stages, prompt->title, prompt->content,
                       {.next_cmd = std::move(next_command), .context = std::move(shown_context)},
                       out);
    } else {
      emit::emit_stage(
          stage->stage_num, context.total_stages, prompt->title + " (FINAL)", prompt->content,
          {.next_cmd = "[Workflow Complete]", .context = std::move(shown_context)}, out);
      std::vector<std::string> next_steps = helpers::get_next_steps(workflow_name());
      if (!context.feature_dir.empty())
        next_steps.insert(next_steps.begin(),
                          required_update_line(stage_id, workflow_name(), context.feature_dir));
      emit::emit_complete(
          {.title = completion_title(workflow_name()),
           .summary = fmt::format("Completed stage {}/{}.", stage->stage_num, context.total_stages),
           .next_steps = std::move(next_steps)},
          out);
    }
  }
  return {.success = true,
          .next_stage_id = std::move(next.id),
          .next_stage_num = next.num,
          .errors = {},
          .is_terminal = terminal};
}

std::string StateMachineExecutor::recovery_command(const definitions::Guard& guard,
                                                   const StageDefinition& stage,
                                                   const ExecutionContext& context) const {
  const std::string name = guard.name;
  const std::string stage_line =
      layout::stage_command(context.command, static_cast<std::int64_t>(stage.stage_num));
  if (name == "requires_project_path")
    return stage_line + _build_carried_options(context) + recovery::project_path_option();
  if (name == "requires_analysis_dir") {
    const std::optional<std::filesystem::path> folder = recovery::existing_analysis_folder();
    if (!folder) return recovery::restart_command(context.command);
    return stage_line + _build_carried_options(context, false) +
           " --analysis-dir=" + base::shell_quote(folder->string());
  }
  if (name == "requires_scope") return stage_line + " --scope=A" + _build_carried_options(context);
  if (name == "requires_feature")
    return stage_line + _build_carried_options(context) + " --feature='" +
           std::string(guards::FEATURE_PLACEHOLDER) + "'";
  return guard.recovery_cmd;
}

std::string StateMachineExecutor::_extract_title(std::string_view content,
                                                 const StageDefinition& stage) const {
  if (auto title = prompts::heading_title(content)) return *title;
  return stage.title.empty() ? std::string(stage.id) : std::string(stage.title);
}

bool names_loop_scope(std::string_view command, const Value& options) {
  if (std::find(SCOPED_LOOP_WORKFLOWS.begin(), SCOPED_LOOP_WORKFLOWS.end(), command) ==
      SCOPED_LOOP_WORKFLOWS.end())
    return false;
  for (const char* key : {"commits", "since"}) {
    const Value* value = base::lookup(options, key);
    if (value != nullptr && base::truthy(*value)) return true;
  }
  return false;
}

std::optional<StateMachineExecutor> create_executor(std::string_view command) {
  const definitions::WorkflowConfig* config = configs::get_workflow(command);
  if (config == nullptr) return std::nullopt;
  return StateMachineExecutor(machine::WorkflowStateMachine(*config));
}

}  // namespace plovet::core::workflow::executor
