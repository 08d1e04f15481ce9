#pragma once
// Helpers for the command-line front end.

#include <string>
#include <unordered_map>
#include <vector>

namespace plovet::core::shellaid {

// ---------------------------------------------------------------------------------------------
// Primary-language detection
// ---------------------------------------------------------------------------------------------

// Source-file extension (lower case, with its leading dot) -> language name (lower case).
// Built on first use; each extension belongs to one language.
const std::unordered_map<std::string, std::string>& _EXT_TO_LANG();

// The language most of `source_extensions` (one extension with its dot per source file, ".py")
// belong to, matched case-insensitively and otherwise exactly (no trimming, no dot added); a tie
// goes to the language whose first extension stands earliest. "unknown" when no entry is known.
// Never throws.
std::string detect_primary_language(const std::vector<std::string>& source_extensions);

}  // namespace plovet::core::shellaid
