#pragma once
// Folding of accented letters to their base letters, for names that may hold only ASCII.

#include <string>
#include <string_view>

namespace plovet::base {

// `text` with every character canonically decomposed and the combining marks dropped
// ("Überprüfung" -> "Uberprufung", "café" -> "cafe"); characters without a decomposition stay as
// they are ("ß", "ø"). Text that is not valid UTF-8 comes back unchanged. Never throws but for
// allocation.
std::string strip_marks(std::string_view text);

}  // namespace plovet::base
