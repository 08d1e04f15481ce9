// Kept files replaced whole: written to a sibling and renamed over the old one.

#include "talmeq_ostrel/store/kept_file.hpp"

#include <fstream>
#include <string>

#include <unistd.h>

namespace talmeq_ostrel::kept_file {

bool replace(const std::filesystem::path& path, const std::function<void(std::ostream&)>& fill) {
  std::filesystem::path temp = path;
  temp += "." + std::to_string(::getpid()) + ".tmp";
  std::error_code ec;
  try {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    fill(out);
    out.close();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return false;
    }
  } catch (...) {
    std::filesystem::remove(temp, ec);
    throw;
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return !ec;
}

}  // namespace talmeq_ostrel::kept_file
