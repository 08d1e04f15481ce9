/*
 * Pins down, through GoogleTest tables and compile-time concepts, how workflow definitions behave.
 * It covers which fields Guard, StageDefinition and WorkflowFields must be given, how a guard
 * turns its check's result or exception into an outcome, how a stage picks its next state and
 * chunk map from the context's scope, and how WorkflowConfig validates and indexes its stages.
 * Small builders fill in fixed values, so each case varies only the fields under test. Many
 * lookups are compared by address, so the tests also require returned pointers to point into the
 * stored stages and maps.
 */
#include "plovet/core/workflow/definitions.hpp"

#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "plovet/base/errors.hpp"

namespace plovet::core::workflow::definitions {
namespace {

using plovet::base::ExitRequest;
using plovet::base::ValueError;

// Leaving out a field without a default must not compile.
template <class S>
concept BuildsWithoutFragment = requires {
  S{.id = "01-a", .stage_num = 1, .title = "A"};
};
// Paired with the concept above: a full set of fields must build, so the negative assertion fails
// because fragment is missing and for no other reason.
template <class S>
concept BuildsWithAllRequired = requires {
  S{.id = "01-a", .stage_num = 1, .fragment = "f", .title = "A"};
};
// Building a Guard without recovery_cmd must fail, so every guard is given a recovery command.
template <class G>
concept GuardBuildsWithoutRecovery = requires {
  G{.name = "n", .check = GuardCheck(), .error_type = "t", .error_message = "m"};
};
template <class W>
concept WorkflowBuildsWithoutStages = requires {
  W{.name = "w", .initial_stage = "01-a"};
};
// Each negative assertion names one required field: fragment for a stage, recovery_cmd for a
// guard, stages for a workflow.
static_assert(!BuildsWithoutFragment<StageDefinition>);
static_assert(BuildsWithAllRequired<StageDefinition>);
static_assert(!GuardBuildsWithoutRecovery<Guard>);
static_assert(!WorkflowBuildsWithoutStages<WorkflowFields>);

// Every guard built here carries error_type "Type", message "own message" and recovery "fix it",
// which the failure cases expect back; the name only tells guards apart.
Guard guard_with(GuardCheck check, std::string name = "g") {
  return Guard{.name = std::move(name),
               .check = std::move(check),
               .error_type = "Type",
               .error_message = "own message",
               .recovery_cmd = "fix it"};
}

// Fixed fragment and title; next_states is empty unless given, so the stage has no transitions.
StageDefinition stage(std::string id, int num, NextStates next = {}) {
  return StageDefinition{.id = std::move(id),
                         .stage_num = num,
                         .fragment = "frag",
                         .title = "Title",
                         .next_states = std::move(next)};
}

// Contexts are JSON-like objects, empty unless members are given.
Value ctx(Value members = Value::object()) { return members; }

TEST(Guard, ValidateJudgesTheCheckResultByTruth) {
  struct Case {
    Value result;
    bool passed;
  };
  // The check's result is judged by truth: nonzero numbers (NaN included), non-empty text and
  // non-empty containers pass. An array holding 0 passes because only emptiness counts for a
  // container; null, false, zero, "" and empty containers fail.
  const Case cases[] = {
      {true, true},
      {1, true},
      {"x", true},
      {Value::array({0}), true},
      {std::nan(""), true},
      {false, false},
      {Value(), false},
      {"", false},
      {0, false},
      {0.0, false},
      {Value::array(), false},
      {Value::object(), false},
  };
  for (const auto& c : cases) {
    // A passing outcome has no error; a failing one carries the guard's own message, not a
    // generated one.
    GuardOutcome outcome = guard_with([&](const Value&) { return c.result; }).validate(ctx());
    EXPECT_EQ(outcome.passed, c.passed) << c.result.dump();
    if (c.passed) {
      EXPECT_EQ(outcome.error, std::nullopt);
    } else {
      EXPECT_EQ(outcome.error, "own message");
    }
  }
}

TEST(Guard, ValidateTurnsOrdinaryErrorsIntoFailures) {
  struct Case {
    std::function<void()> thrower;
    const char* text;
  };
  // Any exception other than ExitRequest becomes a failure reading "Guard check failed: " plus its
  // what() text. An empty what() leaves only the prefix, and a library error's text is not pinned,
  // so only its prefix is checked.
  const Case cases[] = {
      {[] { throw ValueError("bad value"); }, "Guard check failed: bad value"},
      {[] { throw std::runtime_error(""); }, "Guard check failed: "},
      {[] { Value(1).at("missing"); }, nullptr},  // a library error is ordinary too
  };
  for (const auto& c : cases) {
    GuardOutcome outcome = guard_with([&](const Value&) -> Value {
                             c.thrower();
                             return true;
                           }).validate(ctx());
    EXPECT_FALSE(outcome.passed);
    ASSERT_TRUE(outcome.error.has_value());
    if (c.text) {
      EXPECT_EQ(*outcome.error, c.text);
    } else {
      // rfind at position 0 is a starts-with test.
      EXPECT_EQ(outcome.error->rfind("Guard check failed: ", 0), 0u) << *outcome.error;
    }
  }
}

TEST(Guard, ValidateLetsAnExitRequestThrough) {
  // Unlike ordinary errors, an ExitRequest escapes validate uncaught.
  Guard guard = guard_with([](const Value&) -> Value { throw ExitRequest{3}; });
  EXPECT_THROW(guard.validate(ctx()), ExitRequest);
}

// Even a failing check runs exactly once and sees a context equal to the one passed in.
TEST(Guard, ValidateRunsTheCheckOnceWithTheContextAsGiven) {
  int calls = 0;
  Value seen;
  Guard guard = guard_with([&](const Value& c) {
    ++calls;
    seen = c;
    return false;
  });
  Value context = ctx({{"feature", "x"}, {"n", 1}});
  guard.validate(context);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, context);
}

TEST(StageDefinition, ValidateGuardsEvaluatesEveryGuardAndKeepsOrder) {
  int calls[3] = {0, 0, 0};
  StageDefinition s = stage("01-a", 1);
  // Evaluation does not stop at the first failure. The passing second guard and the throwing third
  // guard still run, and the failures point at the stored guards in list order, skipping the one
  // that passed.
  s.guards = {
      guard_with(
          [&](const Value&) {
            ++calls[0];
            return false;
          },
          "first"),
      guard_with(
          [&](const Value&) {
            ++calls[1];
            return true;
          },
          "second"),
      guard_with(
          [&](const Value&) -> Value {
            ++calls[2];
            throw ValueError("third broke");
          },
          "third"),
  };
  std::vector<GuardFailure> failures = s.validate_guards(ctx());
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].guard, &s.guards[0]);
  EXPECT_EQ(failures[0].error, "own message");
  EXPECT_EQ(failures[1].guard, &s.guards[2]);
  EXPECT_EQ(failures[1].error, "Guard check failed: third broke");
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 1);
  EXPECT_EQ(calls[2], 1);

  // A stage without guards yields no failures.
  EXPECT_TRUE(stage("02-b", 2).validate_guards(ctx()).empty());
}

TEST(StageDefinition, GetNextStateChoosesByScope) {
  struct Case {
    NextStates next;
    bool terminal;
    Value context;
    std::optional<std::string> expected;
  };
  // A terminal stage never has a next state. Any scope other than exactly "B" reads as A, whether
  // it is "b", "C", empty, null, a number or absent. So "scope_A" beats "default" when there is no
  // scope, "default" is the fallback, and a missing entry with no default gives nullopt. Keys like
  // "scope_C" or "other" are never consulted.
  const Case cases[] = {
      {{{"default", "02"}}, true, ctx(), std::nullopt},
      {{}, false, ctx(), std::nullopt},
      {{{"default", "02"}}, false, ctx(), "02"},
      {{{"default", "02"}, {"scope_A", "03"}}, false, ctx(), "03"},
      {{{"scope_A", "03"}, {"default", "02"}}, false, ctx({{"scope", "B"}}), "02"},
      {{{"scope_A", "03"}}, false, ctx({{"scope", "B"}}), std::nullopt},
      {{{"scope_A", "03"}, {"scope_B", "04"}}, false, ctx({{"scope", "B"}}), "04"},
      {{{"scope_A", "03"}, {"scope_B", "04"}}, false, ctx({{"scope", "b"}}), "03"},
      {{{"scope_A", "03"}, {"scope_B", "04"}}, false, ctx({{"scope", "C"}}), "03"},
      {{{"scope_A", "03"}, {"scope_B", "04"}}, false, ctx({{"scope", ""}}), "03"},
      {{{"scope_A", "03"}, {"scope_B", "04"}}, false, ctx({{"scope", nullptr}}), "03"},
      {{{"scope_A", "03"}, {"scope_B", "04"}}, false, ctx({{"scope", 2}}), "03"},
      {{{"scope_C", "05"}, {"other", "06"}}, false, ctx({{"scope", "C"}}), std::nullopt},
  };
  for (const auto& c : cases) {
    StageDefinition s = stage("01", 1, c.next);
    s.is_terminal = c.terminal;
    EXPECT_EQ(s.get_next_state(c.context), c.expected) << c.context.dump();
  }
}

TEST(StageDefinition, GetNextStateRejectsAContextThatIsNoDictionary) {
  // A non-object context throws TypeError only when there are transitions to look up.
  EXPECT_THROW(stage("01", 1, {{"default", "02"}}).get_next_state(Value::array()),
               plovet::base::TypeError);
  // Nothing is read from the context when the stage has no transitions.
  EXPECT_EQ(stage("01", 1).get_next_state(Value::array()), std::nullopt);
}

TEST(StageDefinition, ChunksByScope) {
  const ChunkMap chunks_a{{1, "a1"}, {2, "a2"}};
  const ChunkMap chunks_b{{1, "b1"}};
  const ChunkMap plain{{1, "p1"}};
  struct Case {
    std::optional<ChunkMap> chunks;
    std::optional<ChunkScopeMap> scope_map;
    std::string scope;
    bool chunked;
    std::optional<ChunkMap> expected;
  };
  // is_chunked holds whenever either map is present, even an empty one. A non-empty scope map
  // wins: its "B" entry for scope exactly "B", else "A", and nullptr if that entry is missing,
  // even with plain chunks set. An empty scope map defers to the plain chunks, and a present but
  // empty ChunkMap is returned, not nullptr.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "A", false, std::nullopt},
      {plain, std::nullopt, "A", true, plain},
      {plain, std::nullopt, "B", true, plain},
      {std::nullopt, ChunkScopeMap{{"A", chunks_a}, {"B", chunks_b}}, "B", true, chunks_b},
      {std::nullopt, ChunkScopeMap{{"A", chunks_a}, {"B", chunks_b}}, "A", true, chunks_a},
      {std::nullopt, ChunkScopeMap{{"A", chunks_a}, {"B", chunks_b}}, "C", true, chunks_a},
      {std::nullopt, ChunkScopeMap{{"A", chunks_a}, {"B", chunks_b}}, "", true, chunks_a},
      {std::nullopt, ChunkScopeMap{{"A", chunks_a}, {"B", chunks_b}}, "b", true, chunks_a},
      {plain, ChunkScopeMap{{"B", chunks_b}}, "A", true, std::nullopt},
      {std::nullopt, ChunkScopeMap{{"A", chunks_a}, {"B", ChunkMap{}}}, "B", true, ChunkMap{}},
      {plain, ChunkScopeMap{}, "B", true, plain},
      {std::nullopt, ChunkScopeMap{}, "A", true, std::nullopt},
      {ChunkMap{}, std::nullopt, "A", true, ChunkMap{}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    StageDefinition s = stage("01", 1);
    s.chunks = c.chunks;
    s.chunk_scope_map = c.scope_map;
    EXPECT_EQ(s.is_chunked(), c.chunked) << "case " << i;
    const ChunkMap* got = s.get_chunks(c.scope);
    ASSERT_EQ(got != nullptr, c.expected.has_value()) << "case " << i;
    if (got) {
      EXPECT_EQ(*got, *c.expected) << "case " << i;
    }
  }
}

TEST(StageDefinition, GetChunksHandsOutTheStoredMapAndDefaultsToScopeA) {
  StageDefinition s = stage("01", 1);
  s.chunk_scope_map = ChunkScopeMap{{"A", {{1, "a1"}}}, {"B", {{1, "b1"}}}};
  // With no argument the scope is A, and the pointer refers to the stored map itself.
  EXPECT_EQ(s.get_chunks(), s.chunk_scope_map->find("A"));
  s.chunk_scope_map.reset();
  s.chunks = ChunkMap{{1, "p"}};
  EXPECT_EQ(s.get_chunks("B"), &*s.chunks);
}

TEST(StageDefinition, DefaultsAreFreshPerRecord) {
  // Changing one stage's guards and next_states leaves another's empty, so the defaults are not
  // shared. The remaining defaults are false flags, no chunk maps and priority "P1".
  StageDefinition one = stage("01", 1);
  StageDefinition two = stage("02", 2);
  one.guards.push_back(guard_with([](const Value&) { return true; }));
  one.next_states.insert_or_assign("default", "02");
  EXPECT_TRUE(two.guards.empty());
  EXPECT_TRUE(two.next_states.empty());
  EXPECT_FALSE(two.requires_folder);
  EXPECT_FALSE(two.creates_folder);
  EXPECT_FALSE(two.is_terminal);
  EXPECT_FALSE(two.chunks.has_value());
  EXPECT_FALSE(two.chunk_scope_map.has_value());
  EXPECT_EQ(two.priority, "P1");
}

// The workflow is named "demo" and has no description.
WorkflowConfig workflow(std::string initial, std::vector<StageDefinition> stages) {
  return WorkflowConfig(
      {.name = "demo", .initial_stage = std::move(initial), .stages = std::move(stages)});
}

TEST(WorkflowConfig, ConstructionReportsTheFirstInconsistency) {
  struct Case {
    std::string initial;
    std::vector<StageDefinition> stages;
    const char* error;  // nullptr: accepted
  };
  // The initial stage is checked before any transition. Then every stage is walked in list order,
  // and each stage's targets in insertion order: in the case with 66 and 55, 66 is reported
  // although "default" sorts first. The target of any key is checked, not only default and scope
  // ones, and self-loops and cycles are accepted.
  const Case cases[] = {
      {"01", {}, "Initial stage '01' not found in stages"},
      {"", {stage("01", 1)}, "Initial stage '' not found in stages"},
      {"09", {stage("01", 1, {{"default", "99"}})}, "Initial stage '09' not found in stages"},
      {"01",
       {stage("01", 1, {{"default", "02"}, {"scope_B", "88"}}),
        stage("02", 2, {{"default", "77"}})},
       "Stage '01' has transition to unknown stage '88'"},
      {"01",
       {stage("01", 1, {{"scope_A", "66"}, {"default", "55"}})},
       "Stage '01' has transition to unknown stage '66'"},
      {"01", {stage("01", 1, {{"default", "01"}})}, nullptr},
      {"01", {stage("01", 1, {{"default", "02"}}), stage("02", 2, {{"default", "01"}})}, nullptr},
      // Both stages named "01" are walked, though only the later one is found by id.
      {"01",
       {stage("01", 1, {{"default", "44"}}), stage("01", 2)},
       "Stage '01' has transition to unknown stage '44'"},
      {"01", {stage("01", 1, {{"odd key", "01"}})}, nullptr},
  };
  for (const auto& c : cases) {
    if (c.error) {
      try {
        workflow(c.initial, c.stages);
        ADD_FAILURE() << "accepted, expected: " << c.error;
      } catch (const ValueError& e) {
        // The whole message must match, not just its start.
        EXPECT_STREQ(e.what(), c.error);
      }
    } else {
      EXPECT_NO_THROW(workflow(c.initial, c.stages)) << c.initial;
    }
  }
}

TEST(WorkflowConfig, RepeatedIdsAndNumbers) {
  std::vector<StageDefinition> stages = {
      stage("01", 1, {{"default", "02"}}),
      stage("02", 2, {{"default", "03"}}),
      stage("03", 2, {{"default", "01"}}),
      stage("02", 3, {{"scope_A", "01"}, {"scope_B", "03"}}),
  };
  // Duplicates are kept. total_stages counts all four entries, get_stage by id returns the last
  // "02", and get_stage_by_num returns the first stage numbered 2. Transition keys stay unique in
  // order of first appearance, holding the later "02"'s targets {01, 03}.
  WorkflowConfig w = workflow("01", stages);
  EXPECT_EQ(w.total_stages(), 4);
  EXPECT_EQ(w.get_stage("02"), &w.stages()[3]);
  EXPECT_EQ(w.get_stage("01"), &w.stages()[0]);
  EXPECT_EQ(w.get_stage("nope"), nullptr);
  EXPECT_EQ(w.get_stage_by_num(2), &w.stages()[1]);
  EXPECT_EQ(w.get_stage_by_num(9), nullptr);
  EXPECT_EQ(w.get_stage_order(), (std::vector<std::string>{"01", "02", "03", "02"}));

  TransitionMap transitions = w.get_all_transitions();
  std::vector<std::string> keys;
  for (const auto& [id, targets] : transitions) keys.push_back(id);
  EXPECT_EQ(keys, (std::vector<std::string>{"01", "02", "03"}));
  EXPECT_EQ(*transitions.find("02"), (std::vector<std::string>{"01", "03"}));
}

TEST(WorkflowConfig, ListOrderAndNumberOrder) {
  StageDefinition three = stage("c", 3);
  three.is_terminal = true;
  StageDefinition two = stage("b", 2, {{"default", "c"}, {"scope_A", "c"}});
  two.is_terminal = true;
  WorkflowConfig w = workflow("a", {three, stage("a", 1, {{"default", "b"}}), two});
  // Stage order sorts by stage_num while terminal stages and transitions keep list order. Here
  // "c","a","b" in the list gives "a","b","c". In the test above, equal numbers (02 and 03 both 2)
  // keep their list order.
  EXPECT_EQ(w.get_stage_order(), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(w.terminal_stages().size(), 2u);
  EXPECT_EQ(w.terminal_stages()[0]->id, "c");
  EXPECT_EQ(w.terminal_stages()[1]->id, "b");

  TransitionMap transitions = w.get_all_transitions();
  std::vector<std::pair<std::string, std::vector<std::string>>> entries(transitions.begin(),
                                                                        transitions.end());
  // Targets are deduplicated: b's default and scope_A both lead to c, listed once. Terminal stages
  // still report their targets, and a stage with none maps to an empty list.
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::vector<std::string>>>{
                         {"c", {}}, {"a", {"b"}}, {"b", {"c"}}}));
}

TEST(WorkflowConfig, PriorityFilterIsCumulative) {
  auto with_priority = [](std::string id, std::string priority) {
    StageDefinition s = stage(std::move(id), 1);
    s.priority = std::move(priority);
    return s;
  };
  // Only stage priorities exactly "P1" to "P3" are filtered, so "p2" and "P9" pass every filter.
  // The filter is matched without regard to case, and a filter naming no level from P1 to P3,
  // including " P1", keeps all stages in list order.
  WorkflowConfig w = workflow(
      "p1", {with_priority("p1", "P1"), with_priority("p2", "P2"), with_priority("p3", "P3"),
             with_priority("lower", "p2"), with_priority("odd", "P9")});
  struct Case {
    const char* filter;
    std::vector<std::string> ids;
  };
  const std::vector<std::string> all = {"p1", "p2", "p3", "lower", "odd"};
  const Case cases[] = {
      {"P1", {"p1", "lower", "odd"}},
      {"p1", {"p1", "lower", "odd"}},
      {"P2", {"p1", "p2", "lower", "odd"}},
      {"p2", {"p1", "p2", "lower", "odd"}},
      {"P3", all},
      {"", all},
      {" P1", all},
      {"P4", all},
      {"\xFF", all},
  };
  for (const auto& c : cases) {
    std::vector<std::string> ids;
    for (const StageDefinition* s : w.get_stages_by_priority(c.filter)) ids.push_back(s->id);
    EXPECT_EQ(ids, c.ids) << "filter '" << c.filter << "'";
  }
}

// The copy's id lookup points into its own stages, so the index is rebuilt per object rather than
// shared with the original.
TEST(WorkflowConfig, CopiesStayConsistent) {
  WorkflowConfig original = workflow("01", {stage("01", 1, {{"default", "02"}}), stage("02", 2)});
  WorkflowConfig copy = original;
  EXPECT_EQ(copy.get_stage("02"), &copy.stages()[1]);
  EXPECT_EQ(copy.name(), "demo");
  EXPECT_EQ(copy.initial_stage(), "01");
  EXPECT_EQ(copy.description(), "");
}

}  // namespace
}  // namespace plovet::core::workflow::definitions
