#pragma once
// Laravel's routes: Route::get|post|put|patch|delete|options|any|match(...), the standard actions
// of Route::resource and Route::apiResource (with `only`/`except`), under the prefixes of the
// groups around them (Route::prefix('x')->group(...), Route::group(['prefix' => 'x'], ...),
// nested), handlers [Controller::class, 'method'], 'Controller@method' or an invokable
// Controller::class, shown as "Controller@method".

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::lang::php {

extern const routes::Rules ROUTE_RULES;

// Appends the routes declared in a PHP file (Rules::find).
void find_routes(const routes::Lines& lines, std::string_view text,
                 std::vector<routes::Route>& out);

}  // namespace talmeq_ostrel::lang::php
