#pragma once
// The folder of the whole answers kept beside the index (tools/answer_files writes them), here so
// that a refresh, which is below the tools, can forget them.

#include <filesystem>

namespace talmeq_ostrel::kept_answers {

namespace fs = std::filesystem;

// The folder of the kept answers of `root`: <root>/.talmeq-ostrel/answers.
fs::path dir(const fs::path& root);

// Forgets every kept answer of `root` by removing its folder (a refresh that wrote calls it:
// they were worked out at an older generation). Never throws.
void forget_all(const fs::path& root) noexcept;

}  // namespace talmeq_ostrel::kept_answers
