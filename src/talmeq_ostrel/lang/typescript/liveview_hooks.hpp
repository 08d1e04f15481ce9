#pragma once
// Phoenix LiveView's client hooks: objects whose methods LiveView calls through an element's
// lifecycle (`phx-hook="CopyButton"` with `mounted()`, `updated()`, `destroyed()`, ...).

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::typescript {

// Whether `candidate` is a lifecycle callback of a LiveView hook: a method named `mounted`,
// `beforeUpdate`, `updated`, `destroyed`, `disconnected` or `reconnected` in a file of a
// Phoenix project (a folder that holds the file holds a mix.exs).
bool liveview_hook(const Candidate& candidate);

}  // namespace talmeq_ostrel::lang::typescript
