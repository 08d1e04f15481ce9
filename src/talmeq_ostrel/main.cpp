// talmeq-ostrel: the code-index tool's command line (see cli.hpp).

#include "talmeq_ostrel/cli.hpp"

int main(int argc, char** argv) {
  return talmeq_ostrel::cli::main(std::vector<std::string>(argv + 1, argv + argc));
}
