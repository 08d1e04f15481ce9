// The public API of a C or C++ library: its installed headers.

#include "talmeq_ostrel/lang/c/public_headers.hpp"

namespace talmeq_ostrel::lang::c {

namespace {

bool installed_header(std::string_view path) {
  constexpr std::string_view kInclude = "include/";
  for (size_t at = path.find(kInclude); at != std::string_view::npos;
       at = path.find(kInclude, at + 1))
    if ((at == 0 || path[at - 1] == '/') &&
        path.find('/', at + kInclude.size()) != std::string_view::npos)
      return true;
  return false;
}

}  // namespace

bool published(const Candidate& candidate) {
  if (installed_header(candidate.path)) return true;
  for (std::string_view header : candidate.declared_in)
    if (installed_header(header)) return true;
  return false;
}

}  // namespace talmeq_ostrel::lang::c
