#pragma once
// Stimulus controllers are named by identifier, not by class: `data-controller="rule--conditions"`
// in a view connects the controller of controllers/rule/conditions_controller.js, whose class the
// index names after its file (conditions_controller).

#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang::typescript {

// The controller names the Stimulus identifiers of `text` (a view, a template or code that
// writes data attributes) stand for, one per identifier: the value of each `data-controller`
// attribute and of each `controller` key of a data hash (`data: { controller: "a b" }`,
// `"data-controller" => "x"`) is read as a list of identifiers, and each identifier gives the
// name of its last "--" part with "-" as "_" and "_controller" added ("rule--conditions" ->
// "conditions_controller", "bulk-select" -> "bulk_select_controller"). An action descriptor
// names its controller too: "click->hello#greet", and "DS--dialog#close" (an identifier that
// holds "--", so that a route's "users#index" names none).
std::vector<std::string> stimulus_uses(std::string_view text);

}  // namespace talmeq_ostrel::lang::typescript
