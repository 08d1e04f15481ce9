#pragma once
// Calls a code-index tool straight on a test repository's index, as a transport would.

#include <filesystem>

#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/tools/engine.hpp"

namespace plovet::testing {

// The answer of the tool `name` with `args` (a JSON object; null for no arguments) over the index
// of `root`, which must have been built. The tool must exist.
inline talmeq_ostrel::engine::Value call_tool(const std::filesystem::path& root, const char* name,
                                              const talmeq_ostrel::engine::Value& args = {}) {
  namespace engine = talmeq_ostrel::engine;
  auto db = talmeq_ostrel::store::Db::open(root, false);
  const engine::Tool* tool = engine::find_tool(name);
  return engine::call(
      *tool, {db, root},
      engine::args_from_json(*tool, args.is_null() ? engine::Value::object() : args));
}

}  // namespace plovet::testing
