#include "plovet/core/workflow/configs/deepwiki.hpp"

#include <string>
#include <utility>

namespace plovet::core::workflow::configs::deepwiki {

namespace {

namespace defs = plovet::core::workflow::definitions;

using defs::StageDefinition;
using defs::WorkflowFields;

// A stage that leads on to `next_id`. The wiki needs no feature folder and no other
// pre-condition: stage 1 creates the wiki directory.
StageDefinition wiki_stage(int stage_num, const std::string& id, std::string title,
                           std::string priority, std::string next_id) {
  return {.id = id,
          .stage_num = stage_num,
          .fragment = id,
          .title = std::move(title),
          .next_states = {{"default", std::move(next_id)}},
          .priority = std::move(priority)};
}

}  // namespace

// The stages run strictly forward, numbered 1 to 7 in list order. Priorities decide what a
// limited run writes:
//   P1  structure and home page, architecture, component pages;
//   P2  adds the development guide and the data and interface pages;
//   P3  adds configuration and operations, and the closing glossary and review.
// Stages 1 and 2 are P1 because every later page builds on them. Priorities never fall along
// the list: stage detection resumes after the furthest stage done, so a wiki written at P1 can
// later be extended with --priority=P2 or P3 only when the stages of a broader level come after
// those of the narrower ones.
const WorkflowConfig& DEEPWIKI_WORKFLOW() {
  static const WorkflowConfig table(WorkflowFields{
      .name = "deepwiki",
      .initial_stage = "01-discover-structure",
      .stages =
          {
              wiki_stage(1, "01-discover-structure", "Discover Structure", "P1",
                         "02-architecture-overview"),
              wiki_stage(2, "02-architecture-overview", "Architecture Overview", "P1",
                         "03-component-pages"),
              wiki_stage(3, "03-component-pages", "Component Pages", "P1", "04-development-guide"),
              wiki_stage(4, "04-development-guide", "Development Guide", "P2",
                         "05-data-and-interfaces"),
              wiki_stage(5, "05-data-and-interfaces", "Data and Interfaces", "P2",
                         "06-configuration-and-operations"),
              wiki_stage(6, "06-configuration-and-operations", "Configuration and Operations", "P3",
                         "07-glossary-and-review"),
              StageDefinition{.id = "07-glossary-and-review",
                              .stage_num = 7,
                              .fragment = "07-glossary-and-review",
                              .title = "Glossary and Review",
                              .is_terminal = true,
                              .priority = "P3"},
          },
      .description = "Generate a wiki for a codebase in prioritized stages",
  });
  return table;
}

}  // namespace plovet::core::workflow::configs::deepwiki
