// How near two files of a tree are.

#include "talmeq_ostrel/lang/common/nearness.hpp"

namespace talmeq_ostrel::lang {

std::size_t shared_folders(std::string_view a, std::string_view b) {
  std::size_t shared = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i)
    if (a[i] == '/') shared = i + 1;
  return shared;
}

}  // namespace talmeq_ostrel::lang
