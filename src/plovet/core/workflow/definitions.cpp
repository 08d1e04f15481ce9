/*
 * Implements the behaviour of the workflow records: guard evaluation, stage transitions, chunk
 * lookup, and the WorkflowConfig checks and queries. The constructor indexes stages by id into
 * _stage_map, then validates the initial stage and every transition target against it. Lookups by
 * id go through that map, while lookups by number, priority and terminal flag scan the stage list.
 * Context dictionaries are read through context_value, which rejects non-dictionaries.
 */
#include "plovet/core/workflow/definitions.hpp"

#include <algorithm>
#include <exception>
#include <numeric>

#include "plovet/base/errors.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/base/value_checks.hpp"

namespace plovet::core::workflow::definitions {

namespace base = plovet::base;

namespace {

// "A" or "B" when `scope` is exactly one of them, else "A".
std::string_view scope_or_a(std::string_view scope) { return scope == "B" ? "B" : "A"; }

// Level of a priority: "P1" 1, "P2" 2, "P3" 3; 0 for anything else.
int priority_level(std::string_view priority) {
  // Matching is exact and case-sensitive; the priority query is upper-cased before it gets here,
  // but a stage's own priority is not.
  if (priority == "P1") return 1;
  if (priority == "P2") return 2;
  if (priority == "P3") return 3;
  return 0;
}

}  // namespace

const Value* context_value(const Value& context, std::string_view key) {
  // The type check comes first, so a non-dictionary context throws even when the key would be
  // absent anyway.
  if (!context.is_object())
    throw base::TypeError("the context must be a dictionary, not " +
                          std::string(base::kind_in_words(context)));
  return base::lookup(context, key);
}

GuardOutcome Guard::validate(const Value& context) const {
  try {
    // Any result that counts as true passes, not only a boolean true.
    if (base::truthy(check(context))) return {true, std::nullopt};
    return {false, error_message};
  } catch (const std::exception& e) {
    return {false, std::string("Guard check failed: ") + e.what()};
  }
}

bool StageDefinition::is_chunked() const {
  return chunks.has_value() || chunk_scope_map.has_value();
}

const ChunkMap* StageDefinition::get_chunks(std::string_view scope) const {
  // An empty scope map counts as unset and falls through to `chunks`. Example: for a map holding
  // only "A", asking for "B" misses the first find and returns the "A" entry; asking for "C" is
  // already turned into "A" by scope_or_a.
  if (chunk_scope_map && !chunk_scope_map->empty()) {
    if (const ChunkMap* map = chunk_scope_map->find(scope_or_a(scope))) return map;
    return chunk_scope_map->find("A");
  }
  return chunks ? &*chunks : nullptr;
}

std::optional<std::string> StageDefinition::get_next_state(const Value& context) const {
  if (is_terminal || next_states.empty()) return std::nullopt;
  const Value* scope = context_value(context, "scope");
  // Only a string exactly equal to "B" selects scope B; an absent, non-string or other scope
  // counts as A. Example: with {scope_B: X, default: Y}, scope "B" gives X, while scope "A" finds
  // no scope_A entry and so gives Y.
  bool is_b = scope && scope->is_string() && scope->get_ref<const std::string&>() == "B";
  if (const std::string* target = next_states.find(is_b ? "scope_B" : "scope_A")) return *target;
  if (const std::string* target = next_states.find("default")) return *target;
  return std::nullopt;
}

std::vector<GuardFailure> StageDefinition::validate_guards(const Value& context) const {
  std::vector<GuardFailure> failures;
  for (const Guard& guard : guards) {
    GuardOutcome outcome = guard.validate(context);
    if (!outcome.passed) failures.push_back({&guard, outcome.error.value_or("")});
  }
  return failures;
}

WorkflowConfig::WorkflowConfig(WorkflowFields fields)
    : name_(std::move(fields.name)),
      initial_stage_(std::move(fields.initial_stage)),
      stages_(std::move(fields.stages)),
      description_(std::move(fields.description)) {
  for (std::size_t i = 0; i < stages_.size(); ++i) _stage_map.insert_or_assign(stages_[i].id, i);

  if (!_stage_map.contains(initial_stage_))
    throw base::ValueError("Initial stage '" + initial_stage_ + "' not found in stages");

  for (const StageDefinition& stage : stages_) {
    for (const auto& [condition, next_id] : stage.next_states) {
      if (!_stage_map.contains(next_id))
        throw base::ValueError("Stage '" + stage.id + "' has transition to unknown stage '" +
                               next_id + "'");
    }
  }
}

const StageDefinition* WorkflowConfig::get_stage(std::string_view stage_id) const {
  auto it = _stage_map.find(stage_id);
  return it == _stage_map.end() ? nullptr : &stages_[it->second];
}

const StageDefinition* WorkflowConfig::get_stage_by_num(int stage_num) const {
  for (const StageDefinition& stage : stages_)
    if (stage.stage_num == stage_num) return &stage;
  return nullptr;
}

int WorkflowConfig::total_stages() const { return static_cast<int>(stages_.size()); }

std::vector<const StageDefinition*> WorkflowConfig::terminal_stages() const {
  std::vector<const StageDefinition*> result;
  for (const StageDefinition& stage : stages_)
    if (stage.is_terminal) result.push_back(&stage);
  return result;
}

std::vector<std::string> WorkflowConfig::get_stage_order() const {
  std::vector<std::size_t> positions(stages_.size());
  std::iota(positions.begin(), positions.end(), std::size_t{0});
  // Sorting positions rather than stages leaves stages_ untouched, and stable_sort keeps list
  // order among equal numbers. Example: numbers [2, 1, 2] on ids a, b, c give b, a, c.
  std::stable_sort(positions.begin(), positions.end(), [this](std::size_t a, std::size_t b) {
    return stages_[a].stage_num < stages_[b].stage_num;
  });
  std::vector<std::string> ids;
  ids.reserve(positions.size());
  for (std::size_t i : positions) ids.push_back(stages_[i].id);
  return ids;
}

TransitionMap WorkflowConfig::get_all_transitions() const {
  TransitionMap transitions;
  for (const StageDefinition& stage : stages_) {
    std::vector<std::string> next_ids;
    // Repeated targets are dropped, keeping first-met order: {scope_A: X, scope_B: X, default: Y}
    // gives [X, Y].
    for (const auto& [condition, next_id] : stage.next_states)
      if (std::find(next_ids.begin(), next_ids.end(), next_id) == next_ids.end())
        next_ids.push_back(next_id);
    transitions.insert_or_assign(stage.id, std::move(next_ids));
  }
  return transitions;
}

std::vector<const StageDefinition*> WorkflowConfig::get_stages_by_priority(
    std::string_view priority) const {
  // Example: "p2" upper-cases to level 2, so P1 and P2 stages are kept. An empty or unknown query
  // keeps every stage, since no stage level exceeds 3.
  int max_level = priority_level(base::to_upper(priority));
  if (max_level == 0) max_level = 3;
  std::vector<const StageDefinition*> result;
  for (const StageDefinition& stage : stages_) {
    int level = priority_level(stage.priority);
    if (level == 0) level = 1;
    if (level <= max_level) result.push_back(&stage);
  }
  return result;
}

}  // namespace plovet::core::workflow::definitions
