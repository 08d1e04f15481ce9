/*
 * Defines the sixteen-stage analyze-project workflow as a table that small builders fill once, on
 * the first call to FULLSURVEY_WORKFLOW. Stage 1 needs only the project path; every later stage
 * needs the analysis directory. Stages 1 to 8 run in a line. Stage 8 also needs a scope and
 * branches to stage 9 or 10, and both branches join at stage 11. Stages 9 and 10 split their work
 * into numbered chunks, and the terminal stage 16 picks its chunk list by scope.
 */
#include "plovet/core/workflow/configs/fullsurvey.hpp"

#include <string>
#include <utility>

#include "plovet/core/workflow/guards.hpp"

namespace plovet::core::workflow::configs::fullsurvey {

namespace {

namespace defs = plovet::core::workflow::definitions;
namespace guards = plovet::core::workflow::guards;

using defs::ChunkMap;
using defs::ChunkScopeMap;
using defs::StageDefinition;
using defs::WorkflowFields;

// A stage that works inside the analysis directory and leads on to `next_id`.
StageDefinition analysis_stage(int stage_num, const std::string& id, std::string title,
                               std::string next_id) {
  // Only the analysis-directory guard and a single default transition; stages that need more
  // guards or branches are built by their own functions.
  return {.id = id,
          .stage_num = stage_num,
          .fragment = id,
          .title = std::move(title),
          .guards = {guards::requires_analysis_dir()},
          .next_states = {{"default", std::move(next_id)}}};
}

// Stage 1 has no analysis directory yet: it needs the project to analyse.
StageDefinition setup_stage() {
  return {.id = "01a-initialization",
          .stage_num = 1,
          .fragment = "01a-initialization",
          .title = "Setup & Scope",
          .guards = {guards::requires_project_path()},
          .next_states = {{"default", "01b-input-collection"}}};
}

// Stage 8 fixes the scope and branches on it; a missing or unknown scope takes the A branch.
StageDefinition quality_gates_stage() {
  // requires_analysis_dir comes before requires_scope, and "default" points at the same stage as
  // "scope_A", so only "scope_B" leads elsewhere.
  return {.id = "02e-quality-gates",
          .stage_num = 8,
          .fragment = "02e-quality-gates",
          .title = "Quality Gates",
          .guards = {guards::requires_analysis_dir(), guards::requires_scope()},
          .next_states = {{"scope_A", "03a-full-app"},
                          {"scope_B", "03b-cross-cutting"},
                          {"default", "03a-full-app"}}};
}

StageDefinition full_app_stage() {
  // Stage 9 leads straight to 11, skipping 10, so only one of the two scope stages runs in a pass;
  // numbers still rise along every edge (8 to 9 or 10, then 9 or 10 to 11).
  StageDefinition stage =
      analysis_stage(9, "03a-full-app", "Full Application Analysis", "04a-report-chunks-1-3");
  // Chunk numbers 1 to 4 map to fragments; the stage otherwise keeps the fields that
  // analysis_stage set.
  stage.chunks = ChunkMap{{1, "03a1-questions-part1"},
                          {2, "03a2-questions-part2"},
                          {3, "03a3-validation-scoring"},
                          {4, "03a4-recommendations"}};
  return stage;
}

StageDefinition cross_cutting_stage() {
  StageDefinition stage = analysis_stage(10, "03b-cross-cutting", "Cross-Cutting Concern Analysis",
                                         "04a-report-chunks-1-3");
  // Three chunks against the four of stage 9, so chunk 4 exists only in the full-application
  // branch.
  stage.chunks = ChunkMap{{1, "03b1-abstraction-assessment"},
                          {2, "03b2-migration-strategy"},
                          {3, "03b3-effort-success"}};
  return stage;
}

// The last stage writes the final artifacts in chunks that depend on the scope. Run without a
// chunk number it loads the first chunk of scope A.
StageDefinition artifacts_stage() {
  // The default fragment repeats chunk 1 of scope A, so renaming that chunk means changing both
  // entries. Scope A lists thirteen chunks, legacy and target specs followed by the stage prompts,
  // while scope B has one.
  return {.id = "06-artifacts",
          .stage_num = 16,
          .fragment = "06a1-functional-spec-legacy-part1",
          .title = "Generate Final Artifacts",
          .guards = {guards::requires_analysis_dir()},
          .chunk_scope_map = ChunkScopeMap{{"A", ChunkMap{{1, "06a1-functional-spec-legacy-part1"},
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
                                                          {13, "06d-stage-prompts"}}},
                                           {"B", ChunkMap{{1, "06e-cross-cutting-artifacts"}}}},
          .is_terminal = true};
}

}  // namespace

// The function-local static is built on the first call, with the language running its
// initialisation only once even under concurrent first calls, and every caller gets a reference to
// that same table.
const WorkflowConfig& FULLSURVEY_WORKFLOW() {
  // Stage numbers follow list order from 1 to 16, and each next_id names an id further down the
  // list.
  static const WorkflowConfig table(WorkflowFields{
      .name = "analyze-project",
      .initial_stage = "01a-initialization",
      .stages =
          {
              // 01: setup
              setup_stage(),
              analysis_stage(2, "01b-input-collection", "Input Collection", "01c-script-execution"),
              analysis_stage(3, "01c-script-execution", "Script Execution", "02a-category-scan"),
              // 02: file analysis
              analysis_stage(4, "02a-category-scan", "Category Scan", "02b-deep-dive"),
              analysis_stage(5, "02b-deep-dive", "Deep Dive Analysis", "02c-config-analysis"),
              analysis_stage(6, "02c-config-analysis", "Configuration Analysis", "02d-test-audit"),
              analysis_stage(7, "02d-test-audit", "Test Audit", "02e-quality-gates"),
              quality_gates_stage(),
              // 03: scope-specific analysis, one of the two
              full_app_stage(),
              cross_cutting_stage(),
              // 04: report generation, where both branches join
              analysis_stage(11, "04a-report-chunks-1-3", "Report Generation (Chunks 1-3)",
                             "04b-report-chunks-4-6"),
              analysis_stage(12, "04b-report-chunks-4-6", "Report Generation (Chunks 4-6)",
                             "04c-report-chunks-7-9"),
              analysis_stage(13, "04c-report-chunks-7-9", "Report Generation (Chunks 7-9)",
                             "04d-report-verification"),
              analysis_stage(14, "04d-report-verification", "Report Verification",
                             "05a-executive-summary"),
              // 05: summary
              analysis_stage(15, "05a-executive-summary", "Executive Summary", "06-artifacts"),
              // 06: final artifacts
              artifacts_stage(),
          },
      .description = "Analyze a codebase for modernization with scope-based branching",
  });
  return table;
}

}  // namespace plovet::core::workflow::configs::fullsurvey
