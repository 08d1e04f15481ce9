#pragma once
// What PHP and Laravel run without the program naming it: magic methods, the console commands,
// policies, listeners and seeders Laravel finds by their folders, and the Eloquent accessors a
// model's attribute names in snake case.

#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::php {

// Whether PHP or Laravel finds and runs `candidate`:
// - a method whose name starts with "__" (PHP's magic methods: `__get`, `__call`,
//   `__toString`, ...; PHP reserves the prefix for them);
// - a class of `app/Console/Commands/` (Laravel registers every command there);
// - a class `<Model>Policy` of `app/Policies/` (Laravel's gate finds it by the model's name);
// - a class of `app/Listeners/` (Laravel's event discovery registers it);
// - a class of `database/seeders/` or `database/seeds/` (`db:seed` runs it by name).
bool discovered(const Candidate& candidate);

// The accessors the attributes `text` reads name: each `->snake_name` not called (no "(")
// names Eloquent's accessor methods of the attribute, `snakeName` (an `Attribute` method) and
// `getSnakeNameAttribute`; a one-word `->name` names `getNameAttribute`.
std::vector<std::string> accessor_uses(std::string_view text);

// The beginning of the names a file builds in its own namespace, `__NAMESPACE__ . '\\' .
// $name`: "App\Tools\*" (lang::name_beginnings' form) in a file of `namespace App\Tools;`;
// nothing when the file builds none or declares no namespace.
std::vector<std::string> own_namespace_uses(std::string_view text);

}  // namespace talmeq_ostrel::lang::php
