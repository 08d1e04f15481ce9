#pragma once
// Phoenix routes: the router a file declares with `use Phoenix.Router` (or its application's
// `use MyAppWeb, :router`), read as its blocks nest: `scope` (its path and the alias it puts
// before the controllers inside, nested), `get|post|put|patch|delete|options|head|match`,
// `resources` (the standard actions, `only:`/`except:`, `singleton:`, `param:`, nested),
// `live`, `forward`, and `for x <- [...]` loops that declare their routes once per value.

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::lang::elixir {

extern const routes::Rules ROUTE_RULES;

}  // namespace talmeq_ostrel::lang::elixir
