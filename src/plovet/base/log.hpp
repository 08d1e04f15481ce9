#pragma once
// Named loggers: one logger per module, named by its dotted path ("plovet.core.executor"), writing
// plain lines "<level>: <name>: <message>" to standard error at level warning. The messages are
// formatted with fmt; the loggers behind them are spdlog's, which only log.cpp includes.

#include <memory>
#include <string>
#include <utility>

#include <fmt/core.h>

namespace spdlog {
class logger;
}

namespace plovet::base {

// The levels of a message, lowest first (the same order and values as spdlog's).
enum class LogLevel { trace, debug, info, warn, err, critical, off };

// A handle on one named logger. Each call formats its message with fmt (arguments checked against
// the format at compile time) only when the logger's level lets it through.
class Logger {
 public:
  explicit Logger(std::shared_ptr<spdlog::logger> impl);

  // Whether a message at `level` would be written.
  bool enabled(LogLevel level) const;
  // Writes out what the logger's sinks hold back.
  void flush() const;

  template <typename... Args>
  void log(LogLevel level, fmt::format_string<Args...> format, Args&&... args) const {
    if (enabled(level)) write(level, format, fmt::make_format_args(args...));
  }
  template <typename... Args>
  void trace(fmt::format_string<Args...> format, Args&&... args) const {
    log(LogLevel::trace, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void debug(fmt::format_string<Args...> format, Args&&... args) const {
    log(LogLevel::debug, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void info(fmt::format_string<Args...> format, Args&&... args) const {
    log(LogLevel::info, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) const {
    log(LogLevel::warn, format, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void error(fmt::format_string<Args...> format, Args&&... args) const {
    log(LogLevel::err, format, std::forward<Args>(args)...);
  }

 private:
  // Formats and writes one message; out of line, so that fmt's formatting and spdlog are compiled
  // once rather than in every file that logs.
  void write(LogLevel level, fmt::string_view format, fmt::format_args args) const;

  std::shared_ptr<spdlog::logger> impl_;
};

// The logger `name`: a handle on the one already registered with spdlog under that name, else on
// a new one (standard error, level warning) that is registered. Safe to call again and from
// several threads; throws only what spdlog throws on allocation failure.
std::shared_ptr<Logger> get_logger(const std::string& name);

// Flushes and drops every logger; for the end of a program.
void shutdown_logging();

}  // namespace plovet::base
