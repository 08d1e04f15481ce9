#pragma once
// Calls a code-index tool straight on a test repository's index, as a transport would, and reads
// counts from that index.

#include <filesystem>
#include <string>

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

// The first column of the first row of `sql` (a COUNT(*) query) over `db`.
inline long long count(const talmeq_ostrel::store::Db& db, const std::string& sql) {
  auto q = db.prepare(sql);
  q.step();
  return q.int_at(0);
}

}  // namespace plovet::testing
