#pragma once
// Rails routes: the file that draws them (`routes.draw do`) read as its blocks nest: verbs with
// `to:` or `=>`, `match ... via:`, `root`, `resources`/`resource` with their standard actions
// (`only`/`except`, nested blocks, `member`/`collection`), `namespace`/`scope` prefixes and
// controller modules, and `mount`. A route is shown with Rails' path ("/accounts/:id") and its
// handler as "controller#action" ("admin/users#index"); routes inside a `concern` are none.

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::lang::ruby {

extern const routes::Rules ROUTE_RULES;

}  // namespace talmeq_ostrel::lang::ruby
