#pragma once
// Child processes without a shell: fork/exec with a close-on-exec error pipe that tells a failed
// change of directory from a failed exec, both output streams drained together with poll, and an
// optional time-out that kills the child's whole process group.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plovet::base::process {

struct Options {
  // Working directory of the child; the caller's when unset.
  std::optional<std::filesystem::path> cwd;
  // Capture standard output and standard error; otherwise the child writes to the caller's.
  bool capture = true;
  // Kill the child's process group when it has not ended after this long.
  std::optional<std::chrono::milliseconds> timeout;
  // A descriptor the child reads as its standard input (for instance a file written and rewound
  // by the caller); the caller's standard input when unset.
  std::optional<int> stdin_fd;
};

struct Result {
  int exit_code = 0;      // the exit status; 128 + signal number when a signal ended the child
  int signal = 0;         // the signal that ended the child, 0 when it exited
  bool timed_out = false; // the time-out ran out and the process group was killed
  std::string out;        // captured standard output (raw bytes)
  std::string err;        // captured standard error (raw bytes)
  bool ok() const { return exit_code == 0 && !timed_out; }
};

// Runs argv[0] with the arguments argv[1..] and waits for it. A program without a "/" is looked
// up on PATH (an empty or relative entry counts from the caller's directory; "/bin:/usr/bin" when
// PATH is unset), and a relative program path is made absolute, both before the child changes
// directory. The child runs in its own process group with the caller's environment and standard
// input, SIGPIPE at its default action, and no descriptor beyond 0-2.
// Throws FileNotFoundError (filename = the program) when the program cannot be found,
// the OSError kind of the failure with filename = the directory when the working directory
// cannot be entered (NotADirectoryError, FileNotFoundError, ...), PermissionError when the
// program cannot be executed, another OSError when exec fails otherwise (ENOEXEC for a file that
// is no program: no shell is tried), and ValueError for an empty argv or a NUL byte in an
// argument or the directory.
Result run(const std::vector<std::string>& argv, const Options& options = {});

// The full path of `program` as exec would find it on PATH (or `program` itself when it holds a
// "/"), or nullopt when there is none.
std::optional<std::string> find_executable(const std::string& program);

}  // namespace plovet::base::process
