// The folder of the kept whole answers and their removal.

#include "talmeq_ostrel/store/kept_answers.hpp"

#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::kept_answers {

fs::path dir(const fs::path& root) { return store::index_dir(root) / "answers"; }

void forget_all(const fs::path& root) noexcept {
  std::error_code ec;
  fs::remove_all(dir(root), ec);
}

}  // namespace talmeq_ostrel::kept_answers
