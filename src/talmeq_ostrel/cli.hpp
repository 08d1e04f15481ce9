#pragma once
// The command line of talmeq-ostrel:
//   talmeq-ostrel index [--full]
//   talmeq-ostrel query <tool> [--flag value]...
//   talmeq-ostrel daemon start|stop|status|run
//   talmeq-ostrel [<command> [<tool>]] --help
// `index` and `query` work on the repository the current folder is in (the nearest folder
// upwards holding ".git", as the daemon; else the current folder), with paths in arguments and
// answers relative to its root. A query prints exactly one JSON document on
// standard output and exits 0; otherwise it prints a message on standard error, nothing on
// standard output, and exits 2 (unknown command, tool or flag, a bad value) or 1 (the tool or
// the index failed). The index is built on the first query and refreshed before later ones.

#include <string>
#include <vector>

namespace talmeq_ostrel::cli {

// Runs the command line `args` (without the program name) and returns the exit status.
int main(const std::vector<std::string>& args);

}  // namespace talmeq_ostrel::cli
