#pragma once
// The spdlog side of the named loggers of log.hpp: the registered logger itself and, for tests,
// the capture of its messages.

#include <memory>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "plovet/base/log.hpp"

namespace plovet::base {

// The spdlog logger behind get_logger(name): the one registered under `name`, else a new one
// (standard error, level warning) that is registered. Thread-safe; throws only what spdlog throws
// on allocation failure.
std::shared_ptr<spdlog::logger> spdlog_logger(const std::string& name);

struct LogRecord {
  std::string logger;
  spdlog::level::level_enum level;
  std::string message;
};

// While alive, records every message of the logger `name` at `level` or above. The logger's level
// is set to `level` and its messages go only to the capture meanwhile; its level and sinks are
// restored when the capture goes away. Captures of one logger must end in the reverse order of
// their start.
class LogCapture {
 public:
  explicit LogCapture(const std::string& name,
                      spdlog::level::level_enum level = spdlog::level::trace);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // The messages recorded so far, oldest first.
  std::vector<LogRecord> records() const;

 private:
  struct Sink;
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum saved_level_;
  std::vector<spdlog::sink_ptr> saved_sinks_;
};

}  // namespace plovet::base
