#pragma once
// What Elixir and its frameworks call without the program naming it: the callbacks of the
// behaviours a module uses (LiveView, GenServer, Plug, Ecto types, channels, Oban workers),
// ExMachina's factories and strategies, and the compiler's hooks.

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::elixir {

// Whether Elixir or a framework finds and runs `candidate`:
// - a hook of the compiler, a name between "__" (`__using__`, `__before_compile__`);
// - a callback of a behaviour its file uses (`use Phoenix.LiveView`, `use AppWeb, :live_view`,
//   `@behaviour Ecto.Type`, `use GenServer`, `use Plug.Builder`, `use Phoenix.Channel`,
//   `use Oban.Worker`, `use PlugAttack`, `use AppWeb, :view`): `mount`, `handle_event`, `render`,
//   `init`, `call`, `cast`, `perform`, `allow_action`, `template_not_found`, ...;
// - a function of a protocol's implementation (`defimpl Phoenix.Param, for: Release`);
// - in a file that uses ExMachina, a function named `*_factory` (`build(:user)` calls
//   `user_factory`) and, in one that uses `ExMachina.Strategy`, its `handle_*` functions.
bool discovered(const Candidate& candidate);

}  // namespace talmeq_ostrel::lang::elixir
