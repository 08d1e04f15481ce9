#include "plovet/core/workflow/executor.hpp"

#include <limits>
#include <string_view>
#include <unordered_set>

#include "plovet/base/errors.hpp"
#include "plovet/base/shellquote.hpp"

namespace plovet::core::workflow::executor {

namespace base = plovet::base;

namespace {

constexpr std::string_view kProgram = "diduvoder ";
constexpr std::string_view kDefaultScopeCommand =
    "MAIN=$(git symbolic-ref refs/remotes/origin/HEAD 2>/dev/null | sed "
    "'s@^refs/remotes/origin/@@'); [ -n \"$MAIN\" ] || MAIN=main\n"
    "git diff --name-only \"$MAIN\"...HEAD 2>/dev/null; git diff --name-only HEAD 2>/dev/null";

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
      wiki_dir != nullptr && !(wiki_dir->is_string() && wiki_dir->get_ref<const std::string&>() == "wiki"))
    pieces += " --wiki-dir=" + shell_word(*wiki_dir);
  if (const Value* priority = set_extra(context, "priority")) pieces += " --priority=" + shell_word(*priority);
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
    if (count == std::numeric_limits<std::int64_t>::max()) return static_cast<std::uint64_t>(count) + 1;
    return count + 1;
  }
  return 1;
}

std::string text_argument(const std::string& name, const Value& value) {
  if (!value.is_string()) throw base::TypeError("argument '" + name + "' must be text");
  return value.get<std::string>();
}

std::int64_t integer_argument(const std::string& name, const Value& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  throw base::TypeError("argument '" + name + "' must be an integer");
}

bool truth_argument(const std::string& name, const Value& value) {
  if (!value.is_boolean()) throw base::TypeError("argument '" + name + "' must be true or false");
  return value.get<bool>();
}

}  // namespace

ExecutionContext ExecutionContext::from_named(
    const std::vector<std::pair<std::string, Value>>& named) {
  ExecutionContext context;
  std::unordered_set<std::string> seen;
  for (const auto& [name, value] : named) {
    if (!seen.insert(name).second)
      throw base::TypeError("got multiple values for argument '" + name + "'");
    if (name == "command") context.command = text_argument(name, value);
    else if (name == "stage_num") context.stage_num = integer_argument(name, value);
    else if (name == "total_stages") context.total_stages = integer_argument(name, value);
    else if (name == "feature_dir") context.feature_dir = text_argument(name, value);
    else if (name == "feature") context.feature = value;
    else if (name == "jira") context.jira = value;
    else if (name == "scope") context.scope = value;
    else if (name == "folder_exists") context.folder_exists = truth_argument(name, value);
    else if (name == "state_exists") context.state_exists = truth_argument(name, value);
    else if (name == "analysis_dir") context.analysis_dir = value;
    else if (name == "project_path") context.project_path = value;
    else if (name == "chunk") context.chunk = value;
    else context.extra[name] = value;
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
  dict["next_command"] = std::string(kProgram) + base::shell_quote(command) + wiki_options(*this);
  dict["scope_command"] = _build_scope_command();
  dict["next_iteration"] = next_iteration_of(*this);
  // An extra value under a key already present replaces it in its place; others follow in order.
  if (extra.is_object())
    for (const auto& [key, value] : extra.items()) dict[key] = value;
  return dict;
}

std::string ExecutionContext::_build_scope_command() const {
  if (const Value* commits = set_extra(*this, "commits")) {
    const std::string count = shell_word(*commits);
    return "git log --oneline -n " + count + " && git diff HEAD~" + count + "..HEAD --name-only";
  }
  if (const Value* since = set_extra(*this, "since")) {
    const std::string date = base::shell_quote_double(base::text_form(*since));
    return "git log --oneline --since=" + date + " && git diff $(git log --since=" + date +
           " --format=%H | tail -1)^..HEAD --name-only";
  }
  return std::string(kDefaultScopeCommand);
}

std::optional<std::string> StateMachineExecutor::build_next_command(
    const definitions::StageDefinition& stage, const ExecutionContext& context,
    std::optional<std::int64_t> next_stage_num) const {
  if (!next_stage_num) return std::nullopt;
  // Going back (review and tests alternate between their stages) must name the stage: stage
  // detection only ever moves forward. Such a move starts a new pass, whose count is carried.
  const bool backward = *next_stage_num <= static_cast<std::int64_t>(stage.stage_num);
  const bool detects_stage = !backward && (stage.creates_folder || context.state_exists);

  std::string line = std::string(kProgram) + base::shell_quote(context.command);
  if (!detects_stage) line += " --stage=" + std::to_string(*next_stage_num);
  line += _build_preserved_flags(context);
  if (backward)
    line += " --iterations=" + shell_word(next_iteration_of(context));
  else if (const Value* iterations = set_extra(context, "iterations"))
    line += " --iterations=" + shell_word(*iterations);
  return line;
}

std::string StateMachineExecutor::_build_preserved_flags(const ExecutionContext& context) const {
  std::string flags = wiki_options(context);
  if (const Value* commits = set_extra(context, "commits")) flags += " --commits=" + shell_word(*commits);
  if (const Value* since = set_extra(context, "since"))
    flags += " --since=" + base::shell_quote_double(base::text_form(*since));
  return flags;
}

}  // namespace plovet::core::workflow::executor
