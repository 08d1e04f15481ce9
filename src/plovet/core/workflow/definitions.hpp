#pragma once
// The data model of the workflows: a Guard is one pre-condition of a stage, a StageDefinition one
// numbered stage, a WorkflowConfig a whole workflow checked for consistency when it is built.
// Nothing here reads files or prints; records are built once and only read afterwards.

#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "plovet/base/ordered_map.hpp"
#include "plovet/base/value.hpp"

namespace plovet::core::workflow::definitions {

using plovet::base::OrderedMap;
using plovet::base::Value;

// clang-format 14 garbles requires-clauses, so the two templates below keep their layout by hand.
// clang-format off

// A record field that must be named whenever its record is built: it has no default constructor,
// so leaving it out of a designated initialiser does not compile. It is the wrapped type itself
// (a text field is a std::string), so it reads like a plain field.
template <class T>
struct Required : T {
  template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, Required> && std::constructible_from<T, U &&>)
  Required(U&& value) : T(std::forward<U>(value)) {}

  // A braced list, as in `.stages = {StageDefinition{...}, ...}`.
  template <class E>
    requires std::constructible_from<T, std::initializer_list<E>>
  Required(std::initializer_list<E> items) : T(items) {}
};

// The whole-number form: converts to int wherever an int is expected.
template <>
class Required<int> {
 public:
  template <class U>
    requires std::same_as<std::remove_cvref_t<U>, int>
  Required(U value) : value_(value) {}
  operator int() const { return value_; }

 private:
  int value_;
};

// clang-format on

// Transition map: condition key ("default", "scope_A", "scope_B") -> next stage id.
using NextStates = OrderedMap<std::string, std::string>;
// Chunk number (from 1) -> prompt fragment id.
using ChunkMap = OrderedMap<int, std::string>;
// Scope ("A", "B") -> chunk map.
using ChunkScopeMap = OrderedMap<std::string, ChunkMap>;

// A guard's check: takes the context dictionary and answers a value; one that counts as true
// means the pre-condition holds. It may throw.
using GuardCheck = std::function<Value(const Value& context)>;

// What Guard::validate answers: `error` is set exactly when `passed` is false.
struct GuardOutcome {
  bool passed;
  std::optional<std::string> error;
};

struct Guard {
  Required<std::string> name;
  Required<GuardCheck> check;
  Required<std::string> error_type;
  Required<std::string> error_message;
  Required<std::string> recovery_cmd;

  // Runs the check once. Passed when its result counts as true; otherwise failed with
  // `error_message`. An ordinary error (std::exception) thrown by the check gives a failure with
  // "Guard check failed: " and the error's text; anything else (ExitRequest) passes through.
  GuardOutcome validate(const Value& context) const;
};

// One failed guard of a stage: the stored guard itself and its error text.
struct GuardFailure {
  const Guard* guard;
  std::string error;
};

struct StageDefinition {
  Required<std::string> id;
  Required<int> stage_num;
  Required<std::string> fragment;
  Required<std::string> title;
  std::vector<Guard> guards{};
  NextStates next_states{};
  bool requires_folder = false;
  bool creates_folder = false;
  std::optional<ChunkMap> chunks{};
  std::optional<ChunkScopeMap> chunk_scope_map{};
  bool is_terminal = false;
  std::string priority = "P1";

  // True when `chunks` or `chunk_scope_map` is set, even to an empty map.
  bool is_chunked() const;

  // The chunk map for `scope` (anything but "A" or "B" counts as "A"): from a non-empty
  // `chunk_scope_map` its entry for the scope, else its "A" entry, else nullptr; otherwise
  // `chunks` (nullptr when unset). Points into this record.
  const ChunkMap* get_chunks(std::string_view scope = "A") const;

  // The next stage id for the context's `scope`: none for a terminal stage or one without
  // transitions; else the "scope_A"/"scope_B" entry (a scope other than "A" or "B" counts as "A"),
  // else the "default" entry, else none. Throws TypeError when it has to read `scope` from a
  // context that is not a dictionary.
  std::optional<std::string> get_next_state(const Value& context) const;

  // Validates every guard once, in list order, and lists the failures in that order (empty when
  // all passed). What Guard::validate lets pass ends the call.
  std::vector<GuardFailure> validate_guards(const Value& context) const;
};

// What a WorkflowConfig is built from; `description` may be left out.
struct WorkflowFields {
  Required<std::string> name;
  Required<std::string> initial_stage;
  Required<std::vector<StageDefinition>> stages;
  std::string description{};
};

// Stage id -> the distinct target ids of that stage's transitions.
using TransitionMap = OrderedMap<std::string, std::vector<std::string>>;

class WorkflowConfig {
 public:
  // Builds the workflow and checks it: throws ValueError "Initial stage '<id>' not found in
  // stages" when no stage has the initial id, then, walking stages and their transitions in
  // order, "Stage '<id>' has transition to unknown stage '<target>'" for the first unknown
  // target. When two stages share an id, the later one is the one found by id.
  explicit WorkflowConfig(WorkflowFields fields);

  const std::string& name() const { return name_; }
  const std::string& initial_stage() const { return initial_stage_; }
  const std::vector<StageDefinition>& stages() const { return stages_; }
  const std::string& description() const { return description_; }

  // The stage stored under `stage_id`, or nullptr.
  const StageDefinition* get_stage(std::string_view stage_id) const;
  // The first stage in list order with `stage_num`, or nullptr.
  const StageDefinition* get_stage_by_num(int stage_num) const;
  // Number of stages in the list (a repeated id counts each time).
  int total_stages() const;
  // The terminal stages, in list order.
  std::vector<const StageDefinition*> terminal_stages() const;
  // Stage ids ordered by stage number; equal numbers keep list order.
  std::vector<std::string> get_stage_order() const;
  // Each stage id (in list order of first appearance) -> the distinct targets of its transitions
  // (of the last stage with that id), in the order first met.
  TransitionMap get_all_transitions() const;
  // The stages, in list order, whose priority level is at most that of `priority` upper-cased
  // ("P1" 1, "P2" 2, "P3" 3, anything else 3). A stage priority that is not exactly one of the
  // three counts as level 1.
  std::vector<const StageDefinition*> get_stages_by_priority(std::string_view priority) const;

 private:
  std::string name_;
  std::string initial_stage_;
  std::vector<StageDefinition> stages_;
  std::string description_;
  // Stage id -> position in stages_ (positions, so copies stay valid). Private members end in "_"
  // except the ones the workflow model itself names, such as this map, which keep its name.
  std::map<std::string, std::size_t, std::less<>> _stage_map;
};

// The member `key` of the context dictionary, or nullptr when absent. Throws TypeError when
// `context` is not a dictionary.
const Value* context_value(const Value& context, std::string_view key);

}  // namespace plovet::core::workflow::definitions

// Stage numbers format as the numbers they hold.
template <>
struct fmt::formatter<plovet::core::workflow::definitions::Required<int>> : fmt::formatter<int> {
  template <class FormatContext>
  auto format(const plovet::core::workflow::definitions::Required<int>& value,
              FormatContext& ctx) const {
    return fmt::formatter<int>::format(static_cast<int>(value), ctx);
  }
};
