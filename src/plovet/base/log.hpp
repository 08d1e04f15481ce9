#pragma once
// Named loggers on spdlog: one logger per module, named by its dotted path
// ("plovet.core.executor"), writing to standard error at level warning.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

namespace plovet::base {

// The logger `name`, created on first use (standard error, level warning).
std::shared_ptr<spdlog::logger> get_logger(const std::string& name);

struct LogRecord {
  std::string logger;
  spdlog::level::level_enum level;
  std::string message;
};

// For tests: while alive, records every message of the logger `name` at `level` or above (the
// logger's level is lowered to `level` meanwhile and restored afterwards).
class LogCapture {
 public:
  explicit LogCapture(const std::string& name, spdlog::level::level_enum level = spdlog::level::trace);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<LogRecord> records() const;

 private:
  struct Sink;
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum saved_level_;
};

}  // namespace plovet::base
