/*
 * Folds accented letters to their base letters by letting utf8proc decompose the text and strip
 * the combining marks in one pass.
 */
#include "plovet/base/unicode_fold.hpp"

#include <cstdlib>
#include <memory>

#include <utf8proc.h>

namespace plovet::base {

std::string strip_marks(std::string_view text) {
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                   static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                   static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK));
  if (length < 0) return std::string(text);  // not valid UTF-8: nothing to fold
  // utf8proc_map allocates the result with malloc; the unique_ptr frees it after the bytes are
  // copied into the returned string.
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
  return std::string(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
}

}  // namespace plovet::base
