/*
 * StageRow holds one expected stage, and its defaults (no guards or next states, no folder flags,
 * not terminal, priority "P1", not chunked) let a row name only the fields that differ.
 * expect_stage_rows stops as soon as the stage count differs, then compares each stage with the
 * row at the same index, under traces naming the workflow and the stage id. It also checks that
 * looking up the row's id returns that very stage.
 */
#pragma once
// Compares a workflow table with the rows a test expects, field by field, so a failure names the
// stage and the field that differ.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "plovet/core/workflow/definitions.hpp"

namespace plovet::testing {

struct StageRow {
  int stage_num;
  std::string id;
  std::string fragment;
  std::string title;
  std::vector<std::string> guard_names{};
  std::vector<std::pair<std::string, std::string>> next_states{};
  bool requires_folder = false;
  bool creates_folder = false;
  bool is_terminal = false;
  std::string priority = "P1";
  bool chunked = false;
};

inline void expect_stage_rows(const plovet::core::workflow::definitions::WorkflowConfig& table,
                              const std::vector<StageRow>& rows) {
  SCOPED_TRACE("workflow " + table.name());
  // ASSERT ends the function on a count mismatch, so the indexing below never runs past the table.
  ASSERT_EQ(table.stages().size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& stage = table.stages()[i];
    const auto& row = rows[i];
    SCOPED_TRACE("stage " + row.id);
    EXPECT_EQ(static_cast<int>(stage.stage_num), row.stage_num);
    EXPECT_EQ(stage.id, row.id);
    EXPECT_EQ(stage.fragment, row.fragment);
    EXPECT_EQ(stage.title, row.title);
    std::vector<std::string> guard_names{};
    for (const auto& guard : stage.guards) guard_names.push_back(guard.name);
    EXPECT_EQ(guard_names, row.guard_names);
    // Copying next_states into a vector of pairs compares them in the order the table's container
    // yields them, so a row must list them in that order.
    const std::vector<std::pair<std::string, std::string>> next_states(stage.next_states.begin(),
                                                                       stage.next_states.end());
    EXPECT_EQ(next_states, row.next_states);
    EXPECT_EQ(stage.requires_folder, row.requires_folder);
    EXPECT_EQ(stage.creates_folder, row.creates_folder);
    EXPECT_EQ(stage.is_terminal, row.is_terminal);
    EXPECT_EQ(stage.priority, row.priority);
    EXPECT_EQ(stage.is_chunked(), row.chunked);
    EXPECT_EQ(table.get_stage(row.id), &stage) << "the id must find this stage";
  }
}

}  // namespace plovet::testing
