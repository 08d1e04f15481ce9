#pragma once
// The navigation and checking view of one workflow. The machine tracks no current stage: every
// call names the stage, and every answer is a read-only query over the workflow and the context
// dictionary handed in.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovet/core/workflow/definitions.hpp"

namespace plovet::core::workflow::machine {

using definitions::ChunkMap;
using definitions::GuardFailure;
using definitions::StageDefinition;
using definitions::TransitionMap;
using definitions::WorkflowConfig;
using plovet::base::Value;

// What can_execute answers: `allowed` exactly when `failures` is empty.
struct ExecutionCheck {
  bool allowed;
  std::vector<GuardFailure> failures;
};

class WorkflowStateMachine {
 public:
  // Refers to `config` without copying it; the configuration must outlive the machine.
  explicit WorkflowStateMachine(const WorkflowConfig& config) : config_(&config) {}
  WorkflowStateMachine(const WorkflowConfig&&) = delete;

  const WorkflowConfig& config() const { return *config_; }
  const std::string& name() const { return config_->name(); }
  const std::string& initial_stage() const { return config_->initial_stage(); }
  int total_stages() const { return config_->total_stages(); }

  // The stage with that id or number, or nullptr.
  const StageDefinition* get_stage(std::string_view stage_id) const;
  const StageDefinition* get_stage_by_num(int stage_num) const;
  // Stage ids in stage-number order.
  std::vector<std::string> get_stage_order() const;

  // The id of the stage that follows `current` in `context`, or none when the stage is terminal or
  // no transition applies. Throws ValueError "Stage '<id>' not found in workflow '<name>'" for an
  // unknown id.
  std::optional<std::string> get_next_stage(std::string_view current, const Value& context) const;
  // The number of the stage that follows stage number `current_num`; none on every miss, never
  // throws for a missing stage.
  std::optional<int> get_next_stage_num(int current_num, const Value& context) const;

  // The failed guards of the stage, in guard order (every guard evaluated once); empty when all
  // pass. Throws the stage-not-found ValueError.
  std::vector<GuardFailure> validate_guards(std::string_view stage_id, const Value& context) const;
  // validate_guards as a verdict. Throws the stage-not-found ValueError.
  ExecutionCheck can_execute(std::string_view stage_id, const Value& context) const;

  // At most one error text: "Source stage '<from>' not found", "Target stage '<to>' not found", or
  // "Invalid transition: '<from>' cannot transition to '<to>'. Valid targets: ['x', 'y']". A move
  // is allowed exactly when `to_id` is one of the source's transition targets, whatever the scope.
  std::vector<std::string> validate_transition(std::string_view from_id, std::string_view to_id,
                                               const Value& context) const;

  // The stage's flags; false for an unknown id.
  bool is_terminal(std::string_view stage_id) const;
  bool is_chunked(std::string_view stage_id) const;
  bool requires_folder(std::string_view stage_id) const;
  bool creates_folder(std::string_view stage_id) const;
  // The stage's chunk map for `scope`; nullptr for an unknown id or a stage without one.
  const ChunkMap* get_chunks(std::string_view stage_id, std::string_view scope = "A") const;

  // Each stage id -> the distinct targets of its transitions.
  TransitionMap get_all_transitions() const;

  // The workflow as text for a reader: a header with the name and a rule as long as the header,
  // then one block per stage in list order (number, id and markers, title, guards, transitions),
  // each ending with an empty line. Lines are joined with "\n".
  std::string get_workflow_graph() const;

 private:
  const WorkflowConfig* config_;
};

}  // namespace plovet::core::workflow::machine
