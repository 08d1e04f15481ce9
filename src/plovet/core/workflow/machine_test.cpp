/*
 * Tests WorkflowStateMachine against small WorkflowConfig values built in place: stage lookups,
 * the next stage by id and by number, stage flags and chunk lookups, guard evaluation, transition
 * validation and the text graph. The machine refers to the config it was given, so each test keeps
 * the config in a local and compares returned pointers with addresses inside config.stages(). In
 * these tests a 'default' transition always applies, and a 'scope_X' transition applies when the
 * context's "scope" is X. For unknown ids, the methods that resolve transitions or guards throw
 * ValueError, while the flag queries give false or nullptr.
 */
#include "plovet/core/workflow/machine.hpp"

#include <gtest/gtest.h>

#include "plovet/base/errors.hpp"

namespace plovet::core::workflow::machine {
namespace {

using definitions::ChunkScopeMap;
using definitions::Guard;
using definitions::GuardCheck;
using definitions::NextStates;
using definitions::WorkflowFields;
using plovet::base::ValueError;

// Builds a guard whose error message comes from its name; the default check always passes.
Guard named_guard(
    std::string name, GuardCheck check = [](const Value&) { return true; }) {
  // The message is built before `name` is moved into the Guard below, because after the move
  // `name` may no longer hold the text.
  std::string message = "message of " + name;
  return Guard{.name = std::move(name),
               .check = std::move(check),
               .error_type = "Type",
               .error_message = std::move(message),
               .recovery_cmd = "fix"};
}

// A minimal stage where only the id, number and transitions vary; the fragment and title are
// fixed.
StageDefinition stage(std::string id, int num, NextStates next = {}) {
  return StageDefinition{.id = std::move(id),
                         .stage_num = num,
                         .fragment = "frag",
                         .title = "Title",
                         .next_states = std::move(next)};
}

// An empty object context has no "scope" key, so only 'default' transitions apply to it.
Value no_scope() { return Value::object(); }

// The workflow of the graph example: 01-start -> 02-build (chunked) -> 03-done (terminal).
WorkflowConfig demo_workflow() {
  // The two guards of 01-start use the default check, so they always pass; only their names show
  // up in the graph.
  return WorkflowConfig({
      .name = "demo",
      .initial_stage = "01-start",
      .stages =
          {
              StageDefinition{.id = "01-start",
                              .stage_num = 1,
                              .fragment = "01-start",
                              .title = "Start",
                              .guards = {named_guard("requires_feature"),
                                         named_guard("requires_folder_exists")},
                              .next_states = {{"default", "02-build"}}},
              StageDefinition{
                  .id = "02-build",
                  .stage_num = 2,
                  .fragment = "02-build",
                  .title = "Build",
                  .next_states = {{"scope_A", "03-done"}, {"scope_B", "03-done"}},
                  .chunks = definitions::ChunkMap{{1, "02-build-1"}, {2, "02-build-2"}}},
              StageDefinition{.id = "03-done",
                              .stage_num = 3,
                              .fragment = "03-done",
                              .title = "Done",
                              .is_terminal = true},
          },
  });
}

TEST(WorkflowStateMachine, ForwardsTheConfiguration) {
  WorkflowConfig config = demo_workflow();
  WorkflowStateMachine machine(config);
  // Pointer equality shows that config() returns the very object passed to the constructor.
  EXPECT_EQ(&machine.config(), &config);
  EXPECT_EQ(machine.name(), "demo");
  EXPECT_EQ(machine.initial_stage(), "01-start");
  EXPECT_EQ(machine.total_stages(), 3);
  // get_stage and get_stage_by_num return pointers to elements of config.stages(), which keeps its
  // order.
  EXPECT_EQ(machine.get_stage("02-build"), &config.stages()[1]);
  EXPECT_EQ(machine.get_stage_by_num(3), &config.stages()[2]);
  EXPECT_EQ(machine.get_stage("nope"), nullptr);
  EXPECT_EQ(machine.get_stage_order(),
            (std::vector<std::string>{"01-start", "02-build", "03-done"}));
  EXPECT_EQ(machine.get_all_transitions(), config.get_all_transitions());
}

TEST(WorkflowStateMachine, NextStageAndItsNumber) {
  // The stage numbers 1, 4 and 7 have gaps, so the next number must come from the target stage and
  // not from num + 1.
  WorkflowConfig config(
      {.name = "gaps",
       .initial_stage = "a",
       .stages = {stage("a", 1, {{"default", "c"}}), stage("b", 4, {{"scope_B", "a"}}),
                  stage("c", 7, {{"default", "b"}})}});
  WorkflowStateMachine machine(config);
  EXPECT_EQ(machine.get_next_stage("a", no_scope()), "c");
  // b has only a scope_B transition, so without a scope nothing applies; the result is nullopt
  // rather than an error.
  EXPECT_EQ(machine.get_next_stage("b", no_scope()), std::nullopt);
  EXPECT_EQ(machine.get_next_stage("b", Value{{"scope", "B"}}), "a");

  struct Case {
    int num;
    Value context;
    std::optional<int> expected;
  };
  // Each case maps the number to its stage, follows the transition that applies and returns the
  // target's number: 1 is 'a', whose default transition leads to 'c', which is numbered 7.
  const Case cases[] = {
      {1, no_scope(), 7},
      {7, no_scope(), 4},
      {4, Value{{"scope", "B"}}, 1},
      {4, no_scope(), std::nullopt},  // no transition applies
      {2, no_scope(), std::nullopt},  // no stage has the number
      {0, no_scope(), std::nullopt},
  };
  // An unknown number such as 2 or 0 gives nullopt, whereas get_next_stage with an unknown id
  // throws.
  for (const auto& c : cases)
    EXPECT_EQ(machine.get_next_stage_num(c.num, c.context), c.expected) << c.num;

  WorkflowConfig demo = demo_workflow();
  WorkflowStateMachine demo_machine(demo);
  // 03-done is terminal and has no next_states, so both lookups give nullopt.
  EXPECT_EQ(demo_machine.get_next_stage("03-done", no_scope()), std::nullopt);
  EXPECT_EQ(demo_machine.get_next_stage_num(3, no_scope()), std::nullopt);
}

TEST(WorkflowStateMachine, UnknownStageIdsRaiseWhereTheInterfaceSaysSo) {
  WorkflowConfig config = demo_workflow();
  WorkflowStateMachine machine(config);
  const char* expected = "Stage '99-x' not found in workflow 'demo'";
  // Returns the ValueError text, or "no error" when the call does not throw, so a missing throw
  // shows up as a string mismatch; other exception types are not caught here.
  auto message_of = [](auto call) -> std::string {
    try {
      call();
    } catch (const ValueError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_EQ(message_of([&] { machine.get_next_stage("99-x", no_scope()); }), expected);
  EXPECT_EQ(message_of([&] { machine.validate_guards("99-x", no_scope()); }), expected);
  EXPECT_EQ(message_of([&] { machine.can_execute("99-x", no_scope()); }), expected);

  // The flag queries and get_chunks treat an unknown id like a stage that lacks the flag, instead
  // of throwing.
  EXPECT_FALSE(machine.is_terminal("99-x"));
  EXPECT_FALSE(machine.is_chunked("99-x"));
  EXPECT_FALSE(machine.requires_folder("99-x"));
  EXPECT_FALSE(machine.creates_folder("99-x"));
  EXPECT_EQ(machine.get_chunks("99-x"), nullptr);
}

TEST(WorkflowStateMachine, StageFlags) {
  StageDefinition flagged = stage("b", 2);
  flagged.requires_folder = true;
  flagged.creates_folder = true;
  flagged.is_terminal = true;
  // Setting chunk_scope_map is enough to make is_chunked true for b.
  flagged.chunk_scope_map = ChunkScopeMap{{"A", {{1, "a1"}}}, {"B", {{1, "b1"}}}};
  WorkflowConfig config(
      {.name = "w", .initial_stage = "a", .stages = {stage("a", 1, {{"default", "b"}}), flagged}});
  WorkflowStateMachine machine(config);

  struct Case {
    const char* id;
    bool terminal, chunked, requires_folder, creates_folder;
  };
  const Case cases[] = {{"a", false, false, false, false}, {"b", true, true, true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(machine.is_terminal(c.id), c.terminal) << c.id;
    EXPECT_EQ(machine.is_chunked(c.id), c.chunked) << c.id;
    EXPECT_EQ(machine.requires_folder(c.id), c.requires_folder) << c.id;
    EXPECT_EQ(machine.creates_folder(c.id), c.creates_folder) << c.id;
  }
  EXPECT_EQ(machine.get_chunks("a"), nullptr);
  // With no scope, get_chunks returns scope A's entry. A scope missing from the map ('x') falls
  // back to A as well, and only a listed scope such as B selects its own entry.
  EXPECT_EQ(machine.get_chunks("b"), config.stages()[1].chunk_scope_map->find("A"));
  EXPECT_EQ(machine.get_chunks("b", "B"), config.stages()[1].chunk_scope_map->find("B"));
  EXPECT_EQ(machine.get_chunks("b", "x"), config.stages()[1].chunk_scope_map->find("A"));
}

TEST(WorkflowStateMachine, CanExecuteEvaluatesEveryGuard) {
  // The per-guard counters show that every check ran exactly once, even after the first check
  // failed.
  int calls[3] = {0, 0, 0};
  StageDefinition guarded = stage("a", 1);
  guarded.guards = {
      named_guard("one",
                  [&](const Value&) {
                    ++calls[0];
                    return false;
                  }),
      named_guard("two",
                  [&](const Value&) {
                    ++calls[1];
                    return true;
                  }),
      named_guard("three",
                  [&](const Value&) {
                    ++calls[2];
                    // A null Value counts as a failed check, just like false.
                    return Value();
                  }),
  };
  WorkflowConfig config({.name = "w", .initial_stage = "a", .stages = {guarded, stage("b", 2)}});
  WorkflowStateMachine machine(config);

  ExecutionCheck blocked = machine.can_execute("a", no_scope());
  EXPECT_FALSE(blocked.allowed);
  // Only the two failing guards are reported, in guard order. Each failure points at the guard
  // stored in config and carries that guard's error_message.
  ASSERT_EQ(blocked.failures.size(), 2u);
  EXPECT_EQ(blocked.failures[0].guard, &config.stages()[0].guards[0]);
  EXPECT_EQ(blocked.failures[0].error, "message of one");
  EXPECT_EQ(blocked.failures[1].guard, &config.stages()[0].guards[2]);
  EXPECT_EQ(blocked.failures[1].error, "message of three");
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[1], 1);
  EXPECT_EQ(calls[2], 1);

  ExecutionCheck free = machine.can_execute("b", no_scope());
  EXPECT_TRUE(free.allowed);
  EXPECT_TRUE(free.failures.empty());
}

TEST(WorkflowStateMachine, ValidateTransition) {
  // A terminal stage that still has a transition: validate_transition accepts its listed target.
  StageDefinition terminal = stage("end", 4, {{"default", "split"}});
  terminal.is_terminal = true;
  WorkflowConfig config({.name = "w",
                         .initial_stage = "split",
                         .stages = {stage("split", 1, {{"scope_A", "a"}, {"scope_B", "b"}}),
                                    stage("a", 2, {{"default", "end"}, {"scope_A", "end"}}),
                                    stage("b", 3), terminal}});
  WorkflowStateMachine machine(config);
  const Value scope_a{{"scope", "A"}};
  const Value scope_b{{"scope", "B"}};

  struct Case {
    const char* from;
    const char* to;
    Value context;
    const char* error;
  };
  // The source is checked before the target, and each failure gives exactly one message. The
  // context plays no part: split -> b passes under scope A and with no scope, because every
  // next_states target is valid whatever its condition. Targets are listed in next_states order
  // with duplicates kept ('end', 'end'), and a stage with no transitions lists [].
  const Case cases[] = {
      {"nope", "gone", no_scope(), "Source stage 'nope' not found"},
      {"split", "gone", no_scope(), "Target stage 'gone' not found"},
      {"split", "a", scope_a, nullptr},
      {"split", "b", scope_a, nullptr},
      {"split", "a", scope_b, nullptr},
      {"split", "b", no_scope(), nullptr},
      {"split", "end", scope_b,
       "Invalid transition: 'split' cannot transition to 'end'. Valid targets: ['a', 'b']"},
      {"a", "b", no_scope(),
       "Invalid transition: 'a' cannot transition to 'b'. Valid targets: ['end', 'end']"},
      {"b", "a", no_scope(), "Invalid transition: 'b' cannot transition to 'a'. Valid targets: []"},
      {"end", "split", no_scope(), nullptr},
      {"end", "a", no_scope(),
       "Invalid transition: 'end' cannot transition to 'a'. Valid targets: ['split']"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> errors = machine.validate_transition(c.from, c.to, c.context);
    if (c.error) {
      EXPECT_EQ(errors, std::vector<std::string>{c.error}) << c.from << " -> " << c.to;
    } else {
      // The streamed message is evaluated only when the expectation fails, so front() is reached
      // only when the vector is not empty.
      EXPECT_TRUE(errors.empty()) << c.from << " -> " << c.to << ": " << errors.front();
    }
  }
}

TEST(WorkflowStateMachine, ValidTargetsQuoteOddIds) {
  // The source literal "it's\\x" is the text it's\x. In the message its quote is escaped and its
  // backslash doubled, which gives 'it\'s\\x'.
  WorkflowConfig config(
      {.name = "w",
       .initial_stage = "a",
       .stages = {stage("a", 1, {{"default", "it's\\x"}}), stage("it's\\x", 2), stage("c", 3)}});
  WorkflowStateMachine machine(config);
  EXPECT_EQ(
      machine.validate_transition("a", "c", no_scope()),
      std::vector<std::string>{
          "Invalid transition: 'a' cannot transition to 'c'. Valid targets: ['it\\'s\\\\x']"});
}

TEST(WorkflowGraph, MatchesTheDemoText) {
  WorkflowConfig config = demo_workflow();
  // Each stage block has: [INIT] when the id equals initial_stage, the number and id, the
  // (chunked) and [TERMINAL] markers, the title, a Guards line only when there are guards, and one
  // arrow per transition, or (end) when there are none. One blank line separates the blocks, and
  // none follows the last.
  const char* expected =
      "Workflow: demo\n"
      "==============\n"
      "\n"
      "[INIT] 1. 01-start\n"
      "   Title: Start\n"
      "   Guards: requires_feature, requires_folder_exists\n"
      "   -> [default] 02-build\n"
      "\n"
      "2. 02-build (chunked)\n"
      "   Title: Build\n"
      "   -> [scope_A] 03-done\n"
      "   -> [scope_B] 03-done\n"
      "\n"
      "3. 03-done [TERMINAL]\n"
      "   Title: Done\n"
      "   -> (end)\n";
  EXPECT_EQ(WorkflowStateMachine(config).get_workflow_graph(), expected);
}

TEST(WorkflowGraph, RuleCountsCodePoints) {
  struct Case {
    const char* name;
    std::size_t rule;
  };
  // The rule has as many '=' as "Workflow: " plus the name, counted in code points rather than
  // bytes: 'clarify' gives 10 + 7 = 17, and the empty name gives 10.
  const Case cases[] = {
      {"clarify", 17}, {"\xC3\xA9t\xC3\xA9", 13}, {"\xF0\x9F\x98\x80", 11}, {"", 10}};
  for (const auto& c : cases) {
    WorkflowConfig config({.name = c.name, .initial_stage = "a", .stages = {stage("a", 1)}});
    std::string graph = WorkflowStateMachine(config).get_workflow_graph();
    // Keeps the graph up to and including its first blank line, which is the header and the rule.
    EXPECT_EQ(graph.substr(0, graph.find("\n\n") + 2),
              "Workflow: " + std::string(c.name) + "\n" + std::string(c.rule, '=') + "\n\n");
  }
}

TEST(WorkflowGraph, MarkersFollowTheirOwnConditions) {
  // b is terminal but has a transition, so it prints its arrow and no (end).
  StageDefinition looped = stage("b", 5, {{"default", "a"}});
  looped.is_terminal = true;
  // An empty chunk_scope_map still prints (chunked), because only the presence of the map counts.
  looped.chunk_scope_map = ChunkScopeMap{};
  StageDefinition repeat_initial = stage("a", 9);
  // Stages print in config order, not by number. [INIT] goes on every stage whose id equals
  // initial_stage, which here is both 'a' stages. The 'a' numbered 9 has no transitions, so it
  // prints (end) even though it is not terminal.
  WorkflowConfig config(
      {.name = "loop",
       .initial_stage = "a",
       .stages = {looped, stage("a", 1, {{"default", "b"}, {"scope_B", "b"}}), repeat_initial}});
  const char* expected =
      "Workflow: loop\n"
      "==============\n"
      "\n"
      "5. b (chunked) [TERMINAL]\n"
      "   Title: Title\n"
      "   -> [default] a\n"
      "\n"
      "[INIT] 1. a\n"
      "   Title: Title\n"
      "   -> [default] b\n"
      "   -> [scope_B] b\n"
      "\n"
      "[INIT] 9. a\n"
      "   Title: Title\n"
      "   -> (end)\n";
  EXPECT_EQ(WorkflowStateMachine(config).get_workflow_graph(), expected);
}

TEST(WorkflowGraph, ALoopingWorkflowHasNoEndLine) {
  WorkflowConfig config(
      {.name = "cycle",
       .initial_stage = "a",
       .stages = {stage("a", 1, {{"default", "b"}}), stage("b", 2, {{"default", "a"}})}});
  // Every stage has a transition and none has guards, so there is no (end) and no Guards line; the
  // text still ends with exactly one newline.
  std::string graph = WorkflowStateMachine(config).get_workflow_graph();
  EXPECT_EQ(graph.find("(end)"), std::string::npos);
  EXPECT_EQ(graph.find("Guards"), std::string::npos);
  EXPECT_EQ(graph.back(), '\n');
  EXPECT_NE(graph.substr(graph.size() - 2), "\n\n");
}

}  // namespace
}  // namespace plovet::core::workflow::machine
