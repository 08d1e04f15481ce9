// talmeq-ostrel: the code-index tool's command line (see cli.hpp). Output that cannot be written
// whole ends the run with status 1, so no caller takes a cut answer for a whole one.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "talmeq_ostrel/cli.hpp"

namespace {

// Whether standard output is open. When it is closed, /dev/null takes descriptor 1, so that no
// file the tool opens (its lock, its database) becomes standard output and receives the answer.
bool standard_output_open() {
  if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return true;
  int fd = ::open("/dev/null", O_WRONLY);
  if (fd >= 0 && fd != STDOUT_FILENO) {
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  return false;
}

// Flushes standard output and gives the exit status: `status`, or 1 with a message when standard
// output was closed or writing or flushing it failed in a run that would otherwise have succeeded.
int finish(int status, bool output_open) {
  errno = 0;
  std::cout.flush();  // a stream that failed before does not try again: errno stays 0
  if (status != 0 || (output_open && std::cout)) return status;
  int error = output_open ? errno : EBADF;
  std::string reason = error != 0 ? std::string(": ") + std::strerror(error) : "";
  std::cerr << "Error: cannot write to standard output" << reason << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool output_open = standard_output_open();
  int status = talmeq_ostrel::cli::main(std::vector<std::string>(argv + 1, argv + argc));
  return finish(status, output_open);
}
