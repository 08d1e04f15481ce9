// The grammar reader's rate on one core: every file of one language under a folder, read with the
// language's grammar on this thread alone, timed by the thread's processor clock (the files are
// read into memory first; the query is compiled before the clock starts). Prints the files, their
// lines, the symbols found, the processor seconds and the lines per second.
// Usage: bench_grammar_rate FOLDER LANGUAGE

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "talmeq_ostrel/index/grammar_reader.hpp"
#include "talmeq_ostrel/lang/languages.hpp"

namespace fs = std::filesystem;
namespace languages = talmeq_ostrel::languages;

namespace {

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_grammar_rate FOLDER LANGUAGE\n");
    return 2;
  }
  fs::path root = argv[1];
  const languages::Language* row = languages::find(argv[2]);
  if (!row || !row->grammar) {
    std::fprintf(stderr, "no grammar reads %s\n", argv[2]);
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> files;  // relative path, text
  long long lines = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && it->path().filename().string().starts_with(".")) {
      it.disable_recursion_pending();
      continue;
    }
    std::string path = fs::relative(it->path(), root).generic_string();
    if (!it->is_regular_file() || languages::of_path(path) != row) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    lines += std::count(text.begin(), text.end(), '\n');
    files.emplace_back(path, std::move(text));
  }
  if (files.empty()) return 1;
  talmeq_ostrel::grammar_reader::read_symbols(*row, files[0].first, files[0].second);
  double start = thread_seconds();
  std::size_t symbols = 0;
  for (const auto& [path, text] : files)
    symbols += talmeq_ostrel::grammar_reader::read_symbols(*row, path, text).size();
  double seconds = thread_seconds() - start;
  std::printf("%zu files, %lld lines, %zu symbols, %.3f s, %.0f lines/s\n", files.size(), lines,
              symbols, seconds, static_cast<double>(lines) / seconds);
  return 0;
}
