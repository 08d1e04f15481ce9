/*
 * Answers read-only queries about one workflow by looking stages up in the configuration it points
 * at, and adds error handling and readable text on top. Calls that need the stage to exist
 * (get_next_stage, validate_guards and so can_execute) go through stage_or_throw and raise
 * ValueError. The flag queries, get_chunks and get_next_stage_num turn a miss into false, nullptr
 * or none instead. validate_transition and get_workflow_graph build their text from each stage's
 * transition list. The machine keeps no state of its own, so calls need no particular order.
 */
#include "plovet/core/workflow/machine.hpp"

#include <algorithm>
#include <cstdio>

#include "plovet/base/errors.hpp"
#include "plovet/base/strings.hpp"
#include "plovet/base/unicode.hpp"

namespace plovet::core::workflow::machine {

namespace base = plovet::base;
using definitions::Guard;

namespace {

// `text` in single quotes, with backslashes, quotes and control characters escaped, so that an
// odd stage id cannot break the list it stands in.
std::string single_quoted(std::string_view text) {
  std::string out = "'";
  // Text is escaped byte by byte, so the bytes of a multibyte UTF-8 character (all 0x80 or above)
  // pass through unchanged and only ASCII control bytes are rewritten.
  for (char c : text) {
    // char may be signed, so the test works on the unsigned byte; as a signed char, 0xC3 would be
    // -61, fall below 0x20 and be escaped by mistake.
    unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Control bytes without a short escape become four characters: 0x01 gives \x01 and DEL
        // gives \x7f. buf has room for those four and the terminator.
        if (byte < 0x20 || byte == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", byte);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "'";
}

}  // namespace

const StageDefinition* WorkflowStateMachine::get_stage(std::string_view stage_id) const {
  return config_->get_stage(stage_id);
}

const StageDefinition* WorkflowStateMachine::get_stage_by_num(int stage_num) const {
  return config_->get_stage_by_num(stage_num);
}

std::vector<std::string> WorkflowStateMachine::get_stage_order() const {
  return config_->get_stage_order();
}

TransitionMap WorkflowStateMachine::get_all_transitions() const {
  return config_->get_all_transitions();
}

namespace {

// Shared by get_next_stage and validate_guards so that both report an unknown stage with the same
// message, naming the stage and the workflow.
const StageDefinition& stage_or_throw(const WorkflowStateMachine& machine,
                                      std::string_view stage_id) {
  const StageDefinition* stage = machine.get_stage(stage_id);
  if (!stage)
    throw base::ValueError("Stage '" + std::string(stage_id) + "' not found in workflow '" +
                           machine.name() + "'");
  return *stage;
}

}  // namespace

std::optional<std::string> WorkflowStateMachine::get_next_stage(std::string_view current,
                                                                const Value& context) const {
  return stage_or_throw(*this, current).get_next_state(context);
}

std::optional<int> WorkflowStateMachine::get_next_stage_num(int current_num,
                                                            const Value& context) const {
  // Each of three misses gives none: an unknown stage number, no transition that applies in the
  // context, or a target id that names no stage.
  const StageDefinition* stage = get_stage_by_num(current_num);
  if (!stage) return std::nullopt;
  std::optional<std::string> next_id = stage->get_next_state(context);
  if (!next_id) return std::nullopt;
  const StageDefinition* next = get_stage(*next_id);
  if (!next) return std::nullopt;
  return static_cast<int>(next->stage_num);
}

std::vector<GuardFailure> WorkflowStateMachine::validate_guards(std::string_view stage_id,
                                                                const Value& context) const {
  return stage_or_throw(*this, stage_id).validate_guards(context);
}

ExecutionCheck WorkflowStateMachine::can_execute(std::string_view stage_id,
                                                 const Value& context) const {
  std::vector<GuardFailure> failures = validate_guards(stage_id, context);
  bool allowed = failures.empty();
  return {allowed, std::move(failures)};
}

std::vector<std::string> WorkflowStateMachine::validate_transition(std::string_view from_id,
                                                                   std::string_view to_id,
                                                                   const Value& context) const {
  const StageDefinition* from = get_stage(from_id);
  if (!from) return {"Source stage '" + std::string(from_id) + "' not found"};
  if (!get_stage(to_id)) return {"Target stage '" + std::string(to_id) + "' not found"};

  // The target that the context picks is tried first. When it differs, every listed target is
  // still accepted, so the context never decides whether the move is valid; it only ends the check
  // early.
  std::optional<std::string> expected = from->get_next_state(context);
  if (expected && *expected == to_id) return {};

  // Targets are collected in list order, with repeats kept, and the error message shows every one
  // of them.
  std::vector<std::string> valid_targets;
  for (const auto& [condition, target] : from->next_states) valid_targets.push_back(target);
  if (std::find(valid_targets.begin(), valid_targets.end(), to_id) != valid_targets.end())
    return {};

  std::vector<std::string> quoted_targets;
  for (const std::string& target : valid_targets) quoted_targets.push_back(single_quoted(target));
  return {"Invalid transition: '" + std::string(from_id) + "' cannot transition to '" +
          std::string(to_id) + "'. Valid targets: [" + base::join(quoted_targets, ", ") + "]"};
}

bool WorkflowStateMachine::is_terminal(std::string_view stage_id) const {
  const StageDefinition* stage = get_stage(stage_id);
  return stage && stage->is_terminal;
}

bool WorkflowStateMachine::is_chunked(std::string_view stage_id) const {
  const StageDefinition* stage = get_stage(stage_id);
  return stage && stage->is_chunked();
}

bool WorkflowStateMachine::requires_folder(std::string_view stage_id) const {
  const StageDefinition* stage = get_stage(stage_id);
  return stage && stage->requires_folder;
}

bool WorkflowStateMachine::creates_folder(std::string_view stage_id) const {
  const StageDefinition* stage = get_stage(stage_id);
  return stage && stage->creates_folder;
}

const ChunkMap* WorkflowStateMachine::get_chunks(std::string_view stage_id,
                                                 std::string_view scope) const {
  const StageDefinition* stage = get_stage(stage_id);
  return stage ? stage->get_chunks(scope) : nullptr;
}

std::string WorkflowStateMachine::get_workflow_graph() const {
  std::vector<std::string> lines;
  lines.push_back("Workflow: " + name());
  // cp_length counts code points rather than bytes, so a non-ASCII name does not make the rule too
  // long; for the name "plan" the rule is 4 + 10 = 14 '=' characters, matching "Workflow: plan".
  lines.push_back(std::string(base::cp_length(name()) + 10, '='));
  lines.push_back("");

  for (const StageDefinition& stage : config_->stages()) {
    // The initial stage is found by comparing ids, so the [INIT] marker does not depend on the
    // stage's number or place in the list.
    std::string prefix = stage.id == initial_stage() ? "[INIT] " : "";
    std::string chunk_info = stage.is_chunked() ? " (chunked)" : "";
    std::string suffix = stage.is_terminal ? " [TERMINAL]" : "";
    lines.push_back(prefix + std::to_string(stage.stage_num) + ". " + stage.id + chunk_info +
                    suffix);
    lines.push_back("   Title: " + stage.title);

    if (!stage.guards.empty()) {
      std::vector<std::string> names;
      for (const Guard& guard : stage.guards) names.push_back(guard.name);
      lines.push_back("   Guards: " + base::join(names, ", "));
    }

    // A stage without transitions prints "(end)" whether or not it carries the terminal flag, so
    // both markers can appear on the same stage.
    if (stage.next_states.empty()) {
      lines.push_back("   -> (end)");
    } else {
      for (const auto& [condition, target] : stage.next_states)
        lines.push_back("   -> [" + condition + "] " + target);
    }
    lines.push_back("");
  }
  return base::join(lines, "\n");
}

}  // namespace plovet::core::workflow::machine
