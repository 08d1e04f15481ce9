// Elixir's discovery conventions: behaviour callbacks, ExMachina and the compiler's hooks.

#include "talmeq_ostrel/lang/elixir/discovery.hpp"

#include <initializer_list>

#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::elixir {

namespace {

// A behaviour: how a file says it takes it on (a module after `use` or `@behaviour`, or the
// `use AppWeb, :kind` form of Phoenix's generated web module), and the callbacks it calls.
struct Behaviour {
  std::initializer_list<std::string_view> markers;  // "Phoenix.LiveView", ":live_view"
  std::initializer_list<std::string_view> callbacks;
};

const Behaviour kBehaviours[] = {
    {{"Phoenix.LiveView", ":live_view", "Phoenix.LiveComponent", ":live_component"},
     {"mount", "handle_event", "handle_params", "handle_info", "handle_call", "handle_cast",
      "handle_async", "render", "update", "update_many", "terminate"}},
    {{"GenServer", "GenStage"},
     {"init", "handle_call", "handle_cast", "handle_info", "handle_continue", "terminate",
      "code_change", "format_status"}},
    {{"Plug"}, {"init", "call"}},
    {{"Ecto.Type", "Ecto.ParameterizedType"},
     {"type", "cast", "load", "dump", "equal?", "embed_as", "autogenerate", "init"}},
    {{"Phoenix.Channel", ":channel"},
     {"join", "handle_in", "handle_out", "handle_info", "terminate"}},
    {{"Phoenix.Socket"}, {"connect", "id"}},
    {{"Oban.Worker"}, {"perform", "backoff", "timeout"}},
    {{"Oban.Plugin"}, {"init", "validate", "start_link", "handle_info"}},
    {{"PlugAttack"}, {"allow_action", "block_action"}},
    {{"Phoenix.View", ":view"}, {"render", "template_not_found"}},
};

// Whether `text` takes on the module `marker` (`use Marker`, `@behaviour Marker`, a module below
// it) or, for a marker starting with ":", names that kind (`use AppWeb, :live_view`).
bool takes_on(std::string_view text, std::string_view marker) {
  if (marker.starts_with(":")) {
    for (size_t at = text.find(marker); at != std::string_view::npos;
         at = text.find(marker, at + 1))
      if (at + marker.size() == text.size() || !tokens::identifier_byte(text[at + marker.size()]))
        return true;
    return false;
  }
  for (std::string_view how : {"use ", "@behaviour "})
    for (size_t at = text.find(how); at != std::string_view::npos; at = text.find(how, at + 1)) {
      std::string_view rest = text.substr(at + how.size());
      if (!rest.starts_with(marker)) continue;
      rest.remove_prefix(marker.size());
      if (rest.empty() || !tokens::identifier_byte(rest[0])) return true;
    }
  return false;
}

bool named_between_underscores(std::string_view name) {
  return name.size() > 4 && name.starts_with("__") && name.ends_with("__");
}

// Whether the definition `line` of the file `text` lies in a protocol's implementation (its
// nearest `defmodule` or `defimpl` above is a `defimpl`): the protocol calls it.
bool in_protocol_implementation(std::string_view text, std::string_view line) {
  size_t at = line.empty() ? std::string_view::npos : text.find(line);
  if (at == std::string_view::npos) return false;
  std::string_view before = text.substr(0, at);
  size_t impl = before.rfind("defimpl "), module = before.rfind("defmodule ");
  return impl != std::string_view::npos && (module == std::string_view::npos || module < impl);
}

}  // namespace

bool discovered(const Candidate& candidate) {
  if (candidate.kind != "function") return false;
  if (named_between_underscores(candidate.name)) return true;
  if (!candidate.read_file) return false;
  const auto& text = candidate.read_file(candidate.path);
  if (!text) return false;
  if (candidate.name.ends_with("_factory") && takes_on(*text, "ExMachina")) return true;
  if (candidate.name.starts_with("handle_") && takes_on(*text, "ExMachina.Strategy")) return true;
  if (in_protocol_implementation(*text, candidate.line)) return true;
  for (const auto& behaviour : kBehaviours) {
    bool callback = false;
    for (std::string_view name : behaviour.callbacks) callback = callback || name == candidate.name;
    if (!callback) continue;
    for (std::string_view marker : behaviour.markers)
      if (takes_on(*text, marker)) return true;
  }
  return false;
}

}  // namespace talmeq_ostrel::lang::elixir
