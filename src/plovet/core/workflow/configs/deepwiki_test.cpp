/*
 * Checks the deepwiki table three ways: its header fields and every stage row against a literal
 * list, the stage sets that get_stages_by_priority returns at each level, and the structural rules
 * that stage detection leans on (numbering, id form, forward-only transitions and priorities that
 * never fall).
 */
#include "plovet/core/workflow/configs/deepwiki.hpp"

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/stage_rows.hpp"

namespace plovet::core::workflow::configs::deepwiki {
namespace {

using plovet::testing::StageRow;

// Builds the expected row of a non-terminal stage whose fragment repeats its id and whose one
// transition is "default" to `next`; the terminal stage 7 is written out in full because it has no
// transition.
StageRow step(int num, const std::string& id, const std::string& title, const std::string& priority,
              const std::string& next) {
  return {.stage_num = num,
          .id = id,
          .fragment = id,
          .title = title,
          .next_states = {{"default", next}},
          .priority = priority};
}

TEST(DeepwikiTable, MatchesItsStageRows) {
  const WorkflowConfig& table = DEEPWIKI_WORKFLOW();
  EXPECT_EQ(table.name(), "deepwiki");
  EXPECT_EQ(table.initial_stage(), "01-discover-structure");
  EXPECT_FALSE(table.description().empty());
  plovet::testing::expect_stage_rows(
      table,
      {
          step(1, "01-discover-structure", "Discover Structure", "P1", "02-architecture-overview"),
          step(2, "02-architecture-overview", "Architecture Overview", "P1", "03-component-pages"),
          step(3, "03-component-pages", "Component Pages", "P1", "04-development-guide"),
          step(4, "04-development-guide", "Development Guide", "P2", "05-data-and-interfaces"),
          step(5, "05-data-and-interfaces", "Data and Interfaces", "P2",
               "06-configuration-and-operations"),
          step(6, "06-configuration-and-operations", "Configuration and Operations", "P3",
               "07-glossary-and-review"),
          {.stage_num = 7,
           .id = "07-glossary-and-review",
           .fragment = "07-glossary-and-review",
           .title = "Glossary and Review",
           .is_terminal = true,
           .priority = "P3"},
      });
}

// Collects the ids of the stages selected at `priority`, in the order they are returned, so that
// whole lists can be compared with EXPECT_EQ.
std::vector<std::string> ids_at(const std::string& priority) {
  std::vector<std::string> ids;
  for (const auto* stage : DEEPWIKI_WORKFLOW().get_stages_by_priority(priority))
    ids.push_back(stage->id);
  return ids;
}

TEST(DeepwikiTable, EachPriorityLevelAddsStages) {
  const std::vector<std::string> p1 = {"01-discover-structure", "02-architecture-overview",
                                       "03-component-pages"};
  const std::vector<std::string> p2 = {"01-discover-structure", "02-architecture-overview",
                                       "03-component-pages", "04-development-guide",
                                       "05-data-and-interfaces"};
  const std::vector<std::string> all = DEEPWIKI_WORKFLOW().get_stage_order();
  EXPECT_EQ(ids_at("P1"), p1);
  // The lowercase "p1" must select the same stages as "P1", so the level is matched without regard
  // to case.
  EXPECT_EQ(ids_at("p1"), p1);
  EXPECT_EQ(ids_at("P2"), p2);
  // P3 and an unknown level such as "other" must both yield every stage, in get_stage_order's
  // order.
  EXPECT_EQ(ids_at("P3"), all);
  EXPECT_EQ(ids_at("other"), all);
  EXPECT_LT(p1.size(), p2.size());
  EXPECT_LT(p2.size(), all.size());
}

// Accepts two digits, a dash, then lowercase letters, digits or dashes, not ending in a dash:
// "03-component-pages" passes, while "3-abc" fails on its second character and "01-" fails as
// shorter than four.
bool is_stage_id(const std::string& id) {
  if (id.size() < 4 || !std::isdigit(static_cast<unsigned char>(id[0])) ||
      !std::isdigit(static_cast<unsigned char>(id[1])) || id[2] != '-' || id.back() == '-') {
    return false;
  }
  for (char c : id.substr(3)) {
    if (!(std::islower(static_cast<unsigned char>(c)) ||
          std::isdigit(static_cast<unsigned char>(c)) || c == '-')) {
      return false;
    }
  }
  return true;
}

// Stage detection resumes after the furthest stage done, so the workflow must only move forward,
// its numbers must follow the list, and a broader priority may only add stages after the
// narrower ones (a wiki written at P1 can then be extended at P2 and P3).
TEST(DeepwikiTable, RunsForwardThroughNumberedStages) {
  const WorkflowConfig& table = DEEPWIKI_WORKFLOW();
  const auto& stages = table.stages();
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const auto& stage = stages[i];
    EXPECT_EQ(static_cast<int>(stage.stage_num), static_cast<int>(i) + 1) << stage.id;
    EXPECT_TRUE(is_stage_id(stage.id)) << stage.id;
    // The two-digit id prefix must equal the position: i = 0 gives "0" + "1" = "01", and i = 9
    // gives "" + "10" = "10".
    EXPECT_EQ(stage.id.substr(0, 2), (i < 9 ? "0" : "") + std::to_string(i + 1)) << stage.id;
    for (const auto& [key, target] : stage.next_states) {
      // Every transition, default or named, must point at a stage with a higher number, so the
      // workflow cannot loop back.
      EXPECT_GT(static_cast<int>(table.get_stage(target)->stage_num),
                static_cast<int>(stage.stage_num))
          << stage.id;
    }
  }
  for (std::size_t i = 1; i < stages.size(); ++i) {
    // Priorities compare as strings, so "P1" <= "P2" <= "P3" holds along the list, and a P2 stage
    // placed before a P1 stage fails.
    EXPECT_LE(stages[i - 1].priority, stages[i].priority) << stages[i].id;
  }
  EXPECT_TRUE(stages.back().is_terminal);
  EXPECT_EQ(stages[0].priority, "P1");
  EXPECT_EQ(stages[1].priority, "P1");
}

}  // namespace
}  // namespace plovet::core::workflow::configs::deepwiki
