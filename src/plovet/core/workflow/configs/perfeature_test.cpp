/*
 * Tests the eight per-feature tables from one list of cases, each pairing a table accessor with
 * the name, initial stage, description and stage rows it must produce. The same rows drive the
 * check that transitions ignore the scope. The guard tests split the cases into two groups. The
 * feature workflows check the folder and then the state. The review and tests loops check only the
 * iteration count against the iteration limit.
 */
#include "plovet/core/workflow/configs/perfeature.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/stage_rows.hpp"
#include "support/test_support.hpp"

namespace plovet::core::workflow::configs::perfeature {
namespace {

using base::Value;
using plovet::testing::StageRow;

const std::vector<std::string> F = {"requires_folder_exists", "requires_state_exists"};
const std::vector<std::string> I = {"requires_max_iterations_not_exceeded"};

// A non-final feature stage: fragment equal to id, both feature guards, one default transition,
// and requires_folder set.
StageRow step(int num, const std::string& id, const std::string& title, const std::string& next) {
  return {.stage_num = num,
          .id = id,
          .fragment = id,
          .title = title,
          .guard_names = F,
          .next_states = {{"default", next}},
          .requires_folder = true};
}
// The last feature stage: same guards, terminal, so no next states.
StageRow last(int num, const std::string& id, const std::string& title) {
  return {.stage_num = num,
          .id = id,
          .fragment = id,
          .title = title,
          .guard_names = F,
          .requires_folder = true,
          .is_terminal = true};
}
// A loop stage: only the iteration guard, with requires_folder left at StageRow's default.
StageRow loop(int num, const std::string& id, const std::string& title, const std::string& next) {
  return {.stage_num = num,
          .id = id,
          .fragment = id,
          .title = title,
          .guard_names = I,
          .next_states = {{"default", next}}};
}

struct TableCase {
  // A pointer to the accessor rather than a reference to the table, so each test builds the table
  // by calling it.
  const WorkflowConfig& (*table)();
  std::string name;
  std::string initial_stage;
  std::string description;
  std::vector<StageRow> rows;
};

const std::vector<TableCase>& table_cases() {
  // Built once and shared by every test below; the rows restate the tables' contents on their own,
  // so an edit to the tables must be repeated here.
  static const std::vector<TableCase> cases = {
      {CLARIFY_WORKFLOW,
       "clarify",
       "01-initialization",
       "Clarify requirements and resolve ambiguities",
       {step(1, "01-initialization", "Initialization", "02-analyze"),
        step(2, "02-analyze", "Analyze Requirements", "03-complete"),
        last(3, "03-complete", "Complete")}},
      {PLAN_WORKFLOW,
       "plan",
       "01-initialization",
       "Create implementation plan for a feature",
       {step(1, "01-initialization", "Initialization", "02-setup"),
        step(2, "02-setup", "Setup", "03-research"),
        step(3, "03-research", "Research & Initial Plan", "04-design"),
        last(4, "04-design", "Design")}},
      {TASKS_WORKFLOW,
       "tasks",
       "01-initialization",
       "Generate task breakdown from specifications",
       {step(1, "01-initialization", "Initialization", "02-setup"),
        step(2, "02-setup", "Setup", "03-generate"),
        step(3, "03-generate", "Generate Tasks", "04-complete"),
        last(4, "04-complete", "Complete")}},
      {IMPLEMENT_WORKFLOW,
       "implement",
       "01-initialization",
       "Implement a feature with guidance",
       {step(1, "01-initialization", "Initialization", "02-setup"),
        step(2, "02-setup", "Setup", "03-load-context"),
        step(3, "03-load-context", "Load Context", "04-execute"),
        step(4, "04-execute", "Execute Implementation", "05-complete"),
        last(5, "05-complete", "Complete")}},
      {CHECKLIST_WORKFLOW,
       "checklist",
       "01-initialization",
       "Generate quality checklist for a feature",
       {step(1, "01-initialization", "Initialization", "02-clarify"),
        step(2, "02-clarify", "Clarify Requirements", "03-generate"),
        last(3, "03-generate", "Generate Checklist")}},
      {ANALYZE_WORKFLOW,
       "analyze",
       "01-setup",
       "Cross-artifact consistency analysis",
       {step(1, "01-setup", "Setup", "02-detection"),
        step(2, "02-detection", "Inconsistency Detection", "03-report"),
        last(3, "03-report", "Generate Report")}},
      {REVIEW_WORKFLOW,
       "review",
       "01-review",
       "Iterative code review and remediation until clean",
       {loop(1, "01-review", "Deep Review", "02-remediation"),
        loop(2, "02-remediation", "Remediation", "01-review")}},
      {TESTS_WORKFLOW,
       "tests",
       "01-coverage-review",
       "Iterative test implementation until coverage target is met",
       {loop(1, "01-coverage-review", "Coverage Review", "02-implement-tests"),
        loop(2, "02-implement-tests", "Implement Tests", "01-coverage-review")}},
  };
  return cases;
}

TEST(PerFeatureTables, MatchTheirStageRows) {
  for (const auto& c : table_cases()) {
    const WorkflowConfig& table = c.table();
    EXPECT_EQ(table.name(), c.name);
    EXPECT_EQ(table.initial_stage(), c.initial_stage) << c.name;
    EXPECT_EQ(table.description(), c.description) << c.name;
    plovet::testing::expect_stage_rows(table, c.rows);
  }
}

TEST(PerFeatureTables, AccessorsReturnOneTableForTheProcess) {
  // Two calls must return the same object, which holds because each accessor returns its
  // function-local static.
  for (const auto& c : table_cases()) EXPECT_EQ(&c.table(), &c.table()) << c.name;
}

// The next stage of each stage is the same whatever the scope; a terminal stage has none.
TEST(PerFeatureTables, NextStageDoesNotDependOnTheScope) {
  // No scope, both valid scopes, an empty scope and an unknown one; none of these tables has a
  // scope-dependent transition.
  const Value contexts[] = {
      Value::object(), {{"scope", "A"}}, {{"scope", "B"}}, {{"scope", ""}}, {{"scope", "C"}}};
  for (const auto& c : table_cases()) {
    for (const auto& row : c.rows) {
      const auto* stage = c.table().get_stage(row.id);
      ASSERT_NE(stage, nullptr);
      for (const auto& context : contexts) {
        const auto next = stage->get_next_state(context);
        if (row.is_terminal) {
          EXPECT_FALSE(next.has_value()) << c.name << " " << row.id;
        } else {
          // Each non-terminal row has exactly one transition, so its first entry is the default
          // target.
          EXPECT_EQ(next, row.next_states.front().second)
              << c.name << " " << row.id << " " << context.dump();
        }
      }
    }
  }
}

std::vector<std::string> failed_guard_types(const definitions::StageDefinition& stage,
                                            const Value& context) {
  std::vector<std::string> types;
  for (const auto& failure : stage.validate_guards(context))
    types.push_back(failure.guard->error_type);
  return types;
}

TEST(PerFeatureTables, FeatureStagesNeedTheFolderFirstAndThenTheState) {
  plovet::testing::TempDir dir;
  const std::string feature = (dir / "specs/001-login").string();
  // A feature folder that exists but holds no state file, next to a second directory that holds
  // .state/state.json.
  std::filesystem::create_directories(feature);
  plovet::testing::TempDir with_state;
  plovet::testing::write_file(with_state / ".state/state.json", "{}");

  struct Case {
    Value context;
    std::vector<std::string> failed;
  };
  // The boolean flags count only when true. A false flag is overruled when feature_dir names a
  // real folder, which passes the folder guard, or one holding the state file, which passes both.
  // An empty feature_dir leaves the flags to decide, and both flags true pass without any
  // feature_dir.
  const Case cases[] = {
      {{{"folder_exists", false}, {"state_exists", false}, {"feature_dir", ""}},
       {"Feature folder not found", "State not initialized"}},
      {{{"folder_exists", true}, {"state_exists", false}, {"feature_dir", ""}},
       {"State not initialized"}},
      {{{"folder_exists", false}, {"state_exists", false}, {"feature_dir", feature}},
       {"State not initialized"}},
      {{{"folder_exists", false},
        {"state_exists", false},
        {"feature_dir", with_state.path().string()}},
       {}},
      {{{"folder_exists", true}, {"state_exists", true}}, {}},
  };
  for (const auto& c : table_cases()) {
    // The loop workflows carry no folder or state guard, so these cases do not apply to them.
    if (c.name == "review" || c.name == "tests") continue;
    for (const auto& stage : c.table().stages()) {
      for (const auto& k : cases) {
        EXPECT_EQ(failed_guard_types(stage, k.context), k.failed)
            << c.name << " " << stage.id << " " << k.context.dump();
      }
    }
  }
}

TEST(PerFeatureTables, LoopStagesRunWithoutAFeatureUntilTheIterationLimit) {
  plovet::testing::TempDir dir;
  plovet::testing::CwdGuard cwd(dir.path());  // no settings file: the default limit of 10
  for (const auto* name : {"review", "tests"}) {
    const auto& c = *std::find_if(table_cases().begin(), table_cases().end(),
                                  [&](const TableCase& t) { return t.name == name; });
    for (const auto& stage : c.table().stages()) {
      // An empty context passes, so a missing iteration count is under the limit; 9 passes, and
      // the false folder flag is ignored because these stages have no folder guard.
      EXPECT_TRUE(stage.validate_guards(Value::object()).empty()) << name;
      EXPECT_TRUE(stage.validate_guards({{"iterations", 9}, {"folder_exists", false}}).empty())
          << name;
      // The limit is reached at the limit itself: with a limit of 10, iterations of 10 and 11 each
      // give exactly one failure.
      for (int iterations : {10, 11}) {
        const auto failures = stage.validate_guards({{"iterations", iterations}});
        ASSERT_EQ(failures.size(), 1u) << name << " " << iterations;
        EXPECT_EQ(failures[0].guard->error_type, "Maximum iterations exceeded");
        // rfind with position 0 is a starts-with test; the workflow name in the message is the one
        // passed to iteration_stage.
        EXPECT_EQ(failures[0].error.rfind(std::string("The ") + name + " workflow has reached", 0),
                  0u)
            << failures[0].error;
        EXPECT_EQ(failures[0].guard->recovery_cmd,
                  "Check memory/config.json for workflows.max_iterations setting");
      }
    }
  }
}

}  // namespace
}  // namespace plovet::core::workflow::configs::perfeature
