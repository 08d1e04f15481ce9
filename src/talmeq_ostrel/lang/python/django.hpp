#pragma once
// What the tool knows of Django projects: settings modules and the values they assign
// (INSTALLED_APPS, ROOT_URLCONF), and the apps, folders that are components of their own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/units.hpp"
#include "talmeq_ostrel/text/calltext.hpp"

namespace talmeq_ostrel::lang::python {

// Walks from the bracket at byte `open` of line `i` of `lines` to the bracket that closes it
// (string literals and "#" comments skipped), appending to `literals`, when given, the string
// literals right inside it. Returns the line it closes on, the last line when none closes it.
size_t walk_bracket(const calltext::Lines& lines, size_t i, size_t open,
                    std::vector<std::string>* literals = nullptr);

// Whether the file at `path` may be a settings module: a Python file whose name holds
// "settings" ("settings.py", "test_settings.py"), or a Python file of a folder named settings.
bool is_settings_file(std::string_view path);

// The string literals of the list or tuple a Python module assigns to `name`
// ("INSTALLED_APPS = [...]", also "+=", over any number of lines; comments skipped), in order.
std::vector<std::string> listed_values(std::string_view text, std::string_view name);

// The string literal a Python module assigns to `name` ("ROOT_URLCONF = 'site.urls'"), the first
// such assignment; nullopt when there is none.
std::optional<std::string> assigned_value(std::string_view text, std::string_view name);

// The Django apps among `paths` (see UnitRules::folders): each package folder holding an apps.py
// that declares a subclass of AppConfig; each package an INSTALLED_APPS list of a settings module
// names ("shop", or "shop.apps.ShopConfig"), by its import path; and the project package, the
// package holding a settings module that lists installed apps.
std::vector<std::string> app_folders(const std::vector<std::string>& paths, const ReadText& read);

// Whether a change to the file at `path` can change which folders are apps: an apps.py or a
// settings module.
bool declares_apps(std::string_view path);

extern const UnitRules UNIT_RULES;

}  // namespace talmeq_ostrel::lang::python
