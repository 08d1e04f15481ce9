#pragma once
// Child processes without a shell: posix_spawn (the caller's memory is never copied), a failed
// change of directory told from a failed exec, both output streams drained together with poll, and
// an optional time-out that kills the child's whole process group. A child without a time-out
// shares the caller's process group, and so its terminal: it can read it, and Ctrl-C reaches it
// too.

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
  // Kill the child's process group when it has not ended after this long. With a time-out the
  // child runs in a process group of its own (see run).
  std::optional<std::chrono::milliseconds> timeout;
  // A descriptor the child reads as its standard input (for instance a file written and rewound
  // by the caller); the caller's standard input when unset.
  std::optional<int> stdin_fd;
};

struct Result {
  int exit_code = 0;       // the exit status; 128 + signal number when a signal ended the child
  int signal = 0;          // the signal that ended the child, 0 when it exited
  bool timed_out = false;  // the time-out ran out and the process group was killed
  std::string out;         // captured standard output (raw bytes)
  std::string err;         // captured standard error (raw bytes)
  bool ok() const { return exit_code == 0 && !timed_out; }
};

// Runs argv[0] with the arguments argv[1..] and waits for it. A program without a "/" is looked
// up on PATH (an empty or relative entry counts from the caller's directory; "/bin:/usr/bin" when
// PATH is unset), and a relative program path is made absolute, both before the child changes
// directory. The child gets the caller's environment, standard input and signal mask, SIGPIPE at
// its default action, SIGHUP, SIGINT and SIGTERM at their default action unless the caller ignores
// them, and no descriptor beyond 0-2.
// Without a time-out the child stays in the caller's process group, so it reads the caller's
// terminal and gets the terminal's signals (Ctrl-C, hang-up) as the caller does.
// With a time-out the child leads a process group of its own, which the time-out kills whole. That
// group is not the terminal's foreground group: a child that reads the terminal is stopped until
// the time-out. While run waits, each SIGHUP, SIGINT and SIGTERM the caller receives and does not
// ignore is sent on to the child's group; once the child is reaped the caller's dispositions are
// back, and each such signal is raised again in the calling thread, so the caller's handler runs
// (or the default action ends the caller) before run returns. The caller must not change those
// dispositions while a run with a time-out waits; runs may wait in several threads at once.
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
