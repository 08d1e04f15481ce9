#pragma once
// HTTP routes declared in source, found line by line at index time (no parsing), by the route
// rules of the file's row in the language table (lang/<language>/routes.hpp): decorators,
// annotations and attributes on handlers, calls on routers, routes made by a file's place.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::routes {

// The routes declared in `text`, a file of `language` (the language table's name), in line order;
// none for a language without route rules.
std::vector<Route> extract(std::string_view language, std::string_view text);

// The routes the place of the file `path` makes (file-system routing, such as a route handler
// app/**/route.ts); none for a language whose rules have no such routing.
std::vector<Route> file_system_routes(std::string_view path, std::string_view language,
                                      std::string_view text);

// The names of the functions, methods and classes a route's `handler` (as stored, from a file of
// `language`) names, for which it is an entry point: by the language's route rules, else the
// identifiers of the text ("UserController@show" -> UserController, show); none for ANONYMOUS.
std::vector<std::string> handler_names(std::string_view language, std::string_view handler);

}  // namespace talmeq_ostrel::routes
