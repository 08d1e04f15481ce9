#pragma once
// The conventions that several modules print or join, in one place: the program name at the head
// of every printed command line, the feature folders with their state file, the wiki directory
// with its state file, and the analysis folders with their branches.
//
//   feature   branch NNN-short-name    folder specs/NNN-short-name, state .state/state.json in it
//   wiki      folder wiki (or named)     state state.json in it
//   analysis  branch analysis/<folder>   folder .analysis/<folder>, data in its folder data

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plovet::core::layout {

// The program that the printed command lines run.
inline constexpr std::string_view PROGRAM = "diduvoder";

// The folder that holds the feature folders, relative to the repository root.
inline constexpr std::string_view SPECS_DIR = "specs";
// The feature state file, relative to its feature folder.
inline constexpr std::string_view FEATURE_STATE_FILE = ".state/state.json";

// The wiki directory used when none is named, relative to the repository root.
inline constexpr std::string_view DEFAULT_WIKI_DIR = "wiki";
// The wiki state file, relative to its wiki directory.
inline constexpr std::string_view WIKI_STATE_FILE = "state.json";

// The folder that holds the analysis folders, relative to the repository root.
inline constexpr std::string_view ANALYSIS_DIR = ".analysis";
// The data directory of an analysis, relative to its analysis folder.
inline constexpr std::string_view ANALYSIS_DATA_DIR = "data";
// The prefix that marks an analysis branch; the rest of the branch name is the analysis folder.
inline constexpr std::string_view ANALYSIS_BRANCH_PREFIX = "analysis/";

// The largest settings, state and report files read, in bytes: any of them is read whole, and one
// that comes with a repository could be of any size. Ours stay far below these.
inline constexpr std::uintmax_t MAX_SETTINGS_SIZE = 1 << 20;
inline constexpr std::uintmax_t MAX_STATE_SIZE = 4 << 20;
inline constexpr std::uintmax_t MAX_REPORT_SIZE = 16 << 20;

// The command line PROGRAM + " " + `args` (PROGRAM alone for empty `args`). `args` is taken as
// it stands: values from outside must be quoted for the shell before. Never throws.
std::string command_line(std::string_view args);

// PROGRAM + " " + `workflow`, the workflow quoted for the shell where it needs it. Never throws.
std::string workflow_command(std::string_view workflow);

// workflow_command(`workflow`) + " --stage=" + `stage`. Never throws.
std::string stage_command(std::string_view workflow, std::int64_t stage);

// The feature number that begins `name`: the leading ASCII digits ("004" of "004-user-login")
// when one or more of them are followed by "-"; nullopt otherwise ("main", "004", "-x").
// Nothing is required after the "-". Never throws.
std::optional<std::string_view> feature_number(std::string_view name);

}  // namespace plovet::core::layout
