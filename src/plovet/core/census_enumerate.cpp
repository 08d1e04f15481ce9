// The index enumeration: one daemon client, the index status, every file and every type symbol.
#include <set>

#include "plovet/base/log.hpp"
#include "plovet/core/census.hpp"
#include "plovet/core/toolwire.hpp"

namespace plovet::core::census {

namespace {

using toolwire::Toolwire;

constexpr const char* kLoggerName = "plovet.core.census";

EnumerationResult failure(std::string error) {
  return Value{{"success", false}, {"error", std::move(error)}};
}

// An integer in a %d slot of a log line; any other value in its text form.
std::string count_text(const Value& v) {
  return v.is_number_integer() ? v.dump() : base::text_form(v);
}

const Value& as_object(const Value& v, const char* what) {
  if (!v.is_object()) throw base::TypeError(std::string(what) + " is not an object");
  return v;
}

// The number of distinct "fqn" values; a record without one counts as the empty text.
std::size_t unique_fqn_count(const Value& symbols) {
  std::set<std::string> seen;
  for (const Value& record : symbols)
    seen.insert(base::member_or(as_object(record, "symbol record"), "fqn", "").dump());
  return seen.size();
}

// Steps 4 to 9, run under the caller's guard.
EnumerationResult enumerate_with(Toolwire& client) {
  auto log = base::get_logger(kLoggerName);
  // 4. Index status.
  const Value status = client.get_index_status();
  as_object(status, "index status");
  log->info("Index status: {}, files={}, symbols={}",
            base::text_form(base::member_or(status, "status", nullptr)),
            count_text(base::member_or(status, "files_indexed", 0)),
            count_text(base::member_or(status, "symbols_indexed", 0)));
  // 5. Files.
  log->info("Enumerating all files...");
  const Value all_files = client.list_files_all(Value{{"include_stats", true}});
  log->info("Enumerated {} files", all_files.size());
  // 6. File patterns.
  Value file_patterns = _extract_file_patterns(all_files);
  // 7. Symbols, one complete search per kind.
  log->info("Fetching all type symbols for pattern discovery...");
  Value all_symbols = Value::array();
  for (std::string_view kind : PATTERN_SYMBOL_KINDS) {
    Value symbols = client.search_symbols_all("%", Value{{"kind", kind}});
    log->debug("Kind {}: found {} symbols", kind, symbols.size());
    for (Value& symbol : symbols) all_symbols.push_back(std::move(symbol));
  }
  log->info("Found {} total type symbols", all_symbols.size());
  // 8. Naming patterns.
  Value component_patterns = _extract_component_patterns(all_symbols);
  // 9. Statistics and the record.
  Value stats = Value::object();
  stats["total_files"] = all_files.size();
  stats["symbols_searched"] = all_symbols.size();
  stats["unique_symbols"] = unique_fqn_count(all_symbols);
  stats["extension_count"] = file_patterns["extensions"].size();
  stats["language_count"] = file_patterns["languages"]["detected"].size();
  stats["index_status"] = base::member_or(status, "status", nullptr);
  stats["index_health"] = base::member_or(status, "health", nullptr);
  Value result = Value::object();
  result["success"] = true;
  result["file_patterns"] = std::move(file_patterns);
  result["component_patterns"] = std::move(component_patterns);
  result["stats"] = std::move(stats);
  return result;
}

}  // namespace

EnumerationResult enumerate_index(const std::optional<std::filesystem::path>& repo_root) {
  // 1. The client; its errors pass to the caller.
  Toolwire client(repo_root);
  // 2. Daemon check; its plain errors pass to the caller.
  switch (client.probe_daemon()) {
    case toolwire::DaemonProbe::running: break;
    case toolwire::DaemonProbe::busy: return failure(std::string(DAEMON_BUSY_FAILURE));
    case toolwire::DaemonProbe::not_running: return failure(std::string(DAEMON_NOT_RUNNING_ERROR));
  }
  // 3. Everything else under one guard.
  try {
    return enumerate_with(client);
  } catch (const toolwire::ToolwireError& e) {
    return failure(std::string("MCP error during enumeration: ") + e.what());
  } catch (const std::exception& e) {
    // No stack trace in C++: the error's message stands on the line after the fixed text.
    base::get_logger(kLoggerName)->error("Unexpected error during enumeration\n{}", e.what());
    return failure(std::string("Unexpected error: ") + e.what());
  }
}

}  // namespace plovet::core::census
