/*
 * Builds the command lines that are printed, each headed by PROGRAM, and reads the feature number
 * out of a name. workflow_command quotes the workflow, stage_command appends the stage to that
 * line, and feature_number scans leading digits.
 */
#include "plovet/core/layout.hpp"

#include "plovet/base/shellquote.hpp"

namespace plovet::core::layout {

std::string command_line(std::string_view args) {
  std::string line(PROGRAM);
  // Empty args gives PROGRAM alone, with no trailing space.
  if (!args.empty()) {
    line += ' ';
    line += args;
  }
  return line;
}

std::string workflow_command(std::string_view workflow) {
  return command_line(base::shell_quote(workflow));
}

std::string stage_command(std::string_view workflow, std::int64_t stage) {
  return workflow_command(workflow) + " --stage=" + std::to_string(stage);
}

std::optional<std::string_view> feature_number(std::string_view name) {
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  // For "004-x", digits is 3 and name[3] is '-', so the result is "004". For "004", digits equals
  // the size and the check stops before indexing past the end.
  if (digits == 0 || digits >= name.size() || name[digits] != '-') return std::nullopt;
  return name.substr(0, digits);
}

}  // namespace plovet::core::layout
