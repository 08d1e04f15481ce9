#pragma once
// The classes Django's settings name by a dotted string (`AUTH_PASSWORD_VALIDATORS`,
// `MIDDLEWARE`, `AUTHENTICATION_BACKENDS`, ...): Django imports each and calls its methods by
// their names (`validate`, `get_help_text`, `process_view`, `authenticate`).

#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang::python {

// For a file that sets one of the settings that name classes Django calls: each dotted string
// whose last part starts in upper case ("accounts.validators.LengthValidator"), as the beginning
// of its members' qualified names ("accounts.validators.LengthValidator.*", lang::BuiltName's
// form), so that each method of the class is used. Nothing for any other file.
std::vector<std::string> settings_named_classes(std::string_view text);

}  // namespace talmeq_ostrel::lang::python
