/*
 * Checks the `analyze-project` table against its expected rows, chunk maps, scope branching and
 * guards, through the public accessors of WorkflowConfig and StageDefinition. The support helper
 * expect_stage_rows compares the rows. Most rows come from step, which encodes the common shape,
 * and only the stages that differ are spelled out. Guard tests look only at each failure's
 * error_type, in the order validate_guards reports them, and use a temporary directory so that one
 * path exists and another does not.
 */
#include "plovet/core/workflow/configs/fullsurvey.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/stage_rows.hpp"
#include "support/test_support.hpp"

namespace plovet::core::workflow::configs::fullsurvey {
namespace {

using base::Value;
using definitions::ChunkMap;
using plovet::testing::StageRow;

// The guard list of every stage except 1 and 8: stage 1 checks the project path instead, and stage
// 8 adds the scope check after this one.
const std::vector<std::string> AD = {"requires_analysis_dir"};

// The usual row: fragment equal to id, the analysis-directory guard, and one default transition to
// `next`; `chunked` marks stages 9 and 10, whose chunk lists are checked separately below.
StageRow step(int num, const std::string& id, const std::string& title, const std::string& next,
              bool chunked = false) {
  return {.stage_num = num,
          .id = id,
          .fragment = id,
          .title = title,
          .guard_names = AD,
          .next_states = {{"default", next}},
          .chunked = chunked};
}

TEST(FullSurveyTable, MatchesItsStageRows) {
  const WorkflowConfig& table = FULLSURVEY_WORKFLOW();
  EXPECT_EQ(table.name(), "analyze-project");
  EXPECT_EQ(table.initial_stage(), "01a-initialization");
  EXPECT_EQ(table.description(), "Analyze a codebase for modernization with scope-based branching");
  // Stage 16 is written out because its fragment is not its id but the first chunk of scope A, and
  // as the terminal stage it has no next states; stage 8 carries three transitions, where scope_A
  // and default lead to the same stage.
  plovet::testing::expect_stage_rows(
      table,
      {
          {.stage_num = 1,
           .id = "01a-initialization",
           .fragment = "01a-initialization",
           .title = "Setup & Scope",
           .guard_names = {"requires_project_path"},
           .next_states = {{"default", "01b-input-collection"}}},
          step(2, "01b-input-collection", "Input Collection", "01c-script-execution"),
          step(3, "01c-script-execution", "Script Execution", "02a-category-scan"),
          step(4, "02a-category-scan", "Category Scan", "02b-deep-dive"),
          step(5, "02b-deep-dive", "Deep Dive Analysis", "02c-config-analysis"),
          step(6, "02c-config-analysis", "Configuration Analysis", "02d-test-audit"),
          step(7, "02d-test-audit", "Test Audit", "02e-quality-gates"),
          {.stage_num = 8,
           .id = "02e-quality-gates",
           .fragment = "02e-quality-gates",
           .title = "Quality Gates",
           .guard_names = {"requires_analysis_dir", "requires_scope"},
           .next_states = {{"scope_A", "03a-full-app"},
                           {"scope_B", "03b-cross-cutting"},
                           {"default", "03a-full-app"}}},
          step(9, "03a-full-app", "Full Application Analysis", "04a-report-chunks-1-3", true),
          step(10, "03b-cross-cutting", "Cross-Cutting Concern Analysis", "04a-report-chunks-1-3",
               true),
          step(11, "04a-report-chunks-1-3", "Report Generation (Chunks 1-3)",
               "04b-report-chunks-4-6"),
          step(12, "04b-report-chunks-4-6", "Report Generation (Chunks 4-6)",
               "04c-report-chunks-7-9"),
          step(13, "04c-report-chunks-7-9", "Report Generation (Chunks 7-9)",
               "04d-report-verification"),
          step(14, "04d-report-verification", "Report Verification", "05a-executive-summary"),
          step(15, "05a-executive-summary", "Executive Summary", "06-artifacts"),
          {.stage_num = 16,
           .id = "06-artifacts",
           .fragment = "06a1-functional-spec-legacy-part1",
           .title = "Generate Final Artifacts",
           .guard_names = AD,
           .is_terminal = true,
           .chunked = true},
      });
}

// Flattens a chunk map into (number, fragment id) pairs in the map's own order; a null map gives
// an empty list, so the comparison reports a mismatch instead of dereferencing null.
std::vector<std::pair<int, std::string>> entries(const ChunkMap* map) {
  if (!map) return {};
  return {map->begin(), map->end()};
}

TEST(FullSurveyTable, ChunkMapsFollowTheScope) {
  const WorkflowConfig& table = FULLSURVEY_WORKFLOW();
  const std::vector<std::pair<int, std::string>> full_app = {{1, "03a1-questions-part1"},
                                                             {2, "03a2-questions-part2"},
                                                             {3, "03a3-validation-scoring"},
                                                             {4, "03a4-recommendations"}};
  const std::vector<std::pair<int, std::string>> cross_cutting = {
      {1, "03b1-abstraction-assessment"},
      {2, "03b2-migration-strategy"},
      {3, "03b3-effort-success"}};
  const std::vector<std::pair<int, std::string>> artifacts_a = {
      {1, "06a1-functional-spec-legacy-part1"},
      {2, "06a2-functional-spec-legacy-part2"},
      {3, "06a3-functional-spec-legacy-part3"},
      {4, "06b1-functional-spec-target-part1"},
      {5, "06b2-functional-spec-target-part2"},
      {6, "06b3-functional-spec-target-part3"},
      {7, "06c1a-technical-spec-legacy-part1"},
      {8, "06c1b-technical-spec-legacy-part2"},
      {9, "06c1c-technical-spec-legacy-part3"},
      {10, "06c2a-technical-spec-target-part1"},
      {11, "06c2b-technical-spec-target-part2"},
      {12, "06c2c-technical-spec-target-part3"},
      {13, "06d-stage-prompts"}};
  const std::vector<std::pair<int, std::string>> artifacts_b = {{1, "06e-cross-cutting-artifacts"}};

  // Besides the two real scopes, an empty and an unknown one: stages 9 and 10 answer every scope
  // with the same chunks, and stage 16 picks its single cross-cutting chunk only for exactly "B",
  // so "", "C" and "A" all get the thirteen full-application chunks.
  for (const char* scope : {"A", "B", "", "C"}) {
    const bool b = std::string(scope) == "B";
    EXPECT_EQ(entries(table.get_stage("03a-full-app")->get_chunks(scope)), full_app) << scope;
    EXPECT_EQ(entries(table.get_stage("03b-cross-cutting")->get_chunks(scope)), cross_cutting)
        << scope;
    EXPECT_EQ(entries(table.get_stage("06-artifacts")->get_chunks(scope)),
              b ? artifacts_b : artifacts_a)
        << scope;
  }
  // Stage 16 keeps its chunks in the scope map only.
  EXPECT_FALSE(table.get_stage("06-artifacts")->chunks.has_value());
  // Stage 9 keeps its four chunks in the plain list, which is why every scope above gets the same
  // answer from it.
  EXPECT_FALSE(table.get_stage("03a-full-app")->chunk_scope_map.has_value());
}

TEST(FullSurveyTable, BranchesOnTheScopeAfterTheQualityGates) {
  const auto& table = FULLSURVEY_WORKFLOW();
  const auto* gates = table.get_stage("02e-quality-gates");
  struct Case {
    Value context;
    std::string next;
  };
  // Only an exact "B" reaches the cross-cutting stage; lowercase "b", an empty or unknown scope
  // and a context with no scope at all fall to the default, the full application. The transition
  // itself rejects nothing: "" and "C" are refused by the scope guard, tested below.
  const Case cases[] = {
      {{{"scope", "B"}}, "03b-cross-cutting"}, {{{"scope", "A"}}, "03a-full-app"},
      {Value::object(), "03a-full-app"},       {{{"scope", ""}}, "03a-full-app"},
      {{{"scope", "C"}}, "03a-full-app"},      {{{"scope", "b"}}, "03a-full-app"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gates->get_next_state(c.context), c.next) << c.context.dump();

  // Both branches join at the first report stage, whatever the scope.
  for (const char* scope : {"A", "B"}) {
    const Value context = {{"scope", scope}};
    EXPECT_EQ(table.get_stage("03a-full-app")->get_next_state(context), "04a-report-chunks-1-3");
    EXPECT_EQ(table.get_stage("03b-cross-cutting")->get_next_state(context),
              "04a-report-chunks-1-3");
    // The terminal stage answers with an empty optional rather than a stage id.
    EXPECT_FALSE(table.get_stage("06-artifacts")->get_next_state(context).has_value());
  }
}

// Returns the error_type of each failed guard, in the order validate_guards reports them; an empty
// list means every guard passed.
std::vector<std::string> failed_guard_types(const definitions::StageDefinition& stage,
                                            const Value& context) {
  std::vector<std::string> types;
  for (const auto& failure : stage.validate_guards(context))
    types.push_back(failure.guard->error_type);
  return types;
}

TEST(FullSurveyTable, GuardsCheckProjectAnalysisDirectoryAndScope) {
  plovet::testing::TempDir dir;
  // `existing` is the temporary directory itself, and `missing` a path under it that nothing
  // creates.
  const std::string existing = dir.path().string();
  const std::string missing = (dir / "missing").string();
  const auto& table = FULLSURVEY_WORKFLOW();
  const auto& setup = *table.get_stage_by_num(1);
  const auto& input = *table.get_stage_by_num(2);
  const auto& gates = *table.get_stage_by_num(8);

  struct Case {
    const definitions::StageDefinition* stage;
    Value context;
    std::vector<std::string> failed;
  };
  // Each stage checks only its own inputs: stage 1 fails on a missing project path even when the
  // analysis directory exists, and stage 2 fails without an analysis directory even when the
  // project path exists. At stage 8 an absent scope passes while "" and "C" fail; with both a
  // missing directory and a bad scope, both failures come back, directory first, so validation
  // does not stop at the first failure.
  const Case cases[] = {
      {&setup, {{"project_path", existing}}, {}},
      {&setup, {{"project_path", missing}, {"analysis_dir", existing}}, {"Project path not found"}},
      {&input, {{"project_path", existing}}, {"Analysis directory not found"}},
      {&input, {{"analysis_dir", existing}}, {}},
      {&gates, {{"analysis_dir", existing}}, {}},
      {&gates, {{"analysis_dir", existing}, {"scope", "B"}}, {}},
      {&gates, {{"analysis_dir", existing}, {"scope", ""}}, {"Invalid scope"}},
      {&gates, {{"analysis_dir", existing}, {"scope", "C"}}, {"Invalid scope"}},
      {&gates,
       {{"analysis_dir", missing}, {"scope", "C"}},
       {"Analysis directory not found", "Invalid scope"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failed_guard_types(*c.stage, c.context), c.failed)
        << c.stage->id << " " << c.context.dump();
  }
  // Every stage after the first needs the analysis directory.
  for (const auto& stage : table.stages()) {
    // Stage 1 is skipped because it checks the project path, not the analysis directory; every
    // later stage must report the missing directory as its first failure, even with a valid
    // project path.
    if (stage.stage_num == 1) continue;
    EXPECT_EQ(failed_guard_types(stage, {{"project_path", existing}}).front(),
              "Analysis directory not found")
        << stage.id;
  }
}

}  // namespace
}  // namespace plovet::core::workflow::configs::fullsurvey
