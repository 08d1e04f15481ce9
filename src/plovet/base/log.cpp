// Named loggers on spdlog, and the capture of their messages for tests.

#include "plovet/base/log.hpp"

#include <mutex>

#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "plovet/base/log_capture.hpp"

namespace plovet::base {

namespace {

// One standard-error sink shared by every logger, so lines of different loggers never interleave.
spdlog::sink_ptr stderr_sink() {
  // A function-local static is made once, even under concurrent first calls.
  static const spdlog::sink_ptr sink = [] {
    auto s = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    // %l prints spdlog's level name, so warnings come out as "warning: <name>: <message>".
    s->set_pattern("%l: %n: %v");
    return s;
  }();
  return sink;
}

spdlog::level::level_enum spdlog_level(LogLevel level) {
  // The plain cast is correct only because the enums share values, which the asserts below check.
  return static_cast<spdlog::level::level_enum>(static_cast<int>(level));
}
static_assert(static_cast<int>(LogLevel::trace) == spdlog::level::trace);
static_assert(static_cast<int>(LogLevel::warn) == spdlog::level::warn);
static_assert(static_cast<int>(LogLevel::off) == spdlog::level::off);

}  // namespace

std::shared_ptr<spdlog::logger> spdlog_logger(const std::string& name) {
  static std::mutex creation;
  // The first lookup takes no lock; the second, under the mutex, stops two threads from both
  // creating the logger.
  if (auto existing = spdlog::get(name)) return existing;
  std::lock_guard<std::mutex> lock(creation);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, stderr_sink());
  // New loggers pass only warnings and above until their level is changed.
  logger->set_level(spdlog::level::warn);
  // register_logger throws when the name is already taken.
  try {
    spdlog::register_logger(logger);
  } catch (const spdlog::spdlog_ex&) {
    // Registered meanwhile by code that bypasses this function: use that one.
    if (auto existing = spdlog::get(name)) return existing;
    throw;
  }
  return logger;
}

Logger::Logger(std::shared_ptr<spdlog::logger> impl) : impl_(std::move(impl)) {}

bool Logger::enabled(LogLevel level) const { return impl_->should_log(spdlog_level(level)); }

void Logger::flush() const { impl_->flush(); }

void Logger::write(LogLevel level, fmt::string_view format, fmt::format_args args) const {
  const std::string message = fmt::vformat(format, args);
  // The message is formatted here only; callers already checked the level through enabled().
  impl_->log(spdlog_level(level), spdlog::string_view_t(message));
}

std::shared_ptr<Logger> get_logger(const std::string& name) {
  // Each call wraps the same registered spdlog logger in a new handle.
  return std::make_shared<Logger>(spdlog_logger(name));
}

void shutdown_logging() { spdlog::shutdown(); }

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
  std::vector<LogRecord> records;

 protected:
  // Called by base_sink with its mutex held.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // Names and payloads are copied, since the views in msg point into spdlog's buffers.
    records.push_back({std::string(msg.logger_name.begin(), msg.logger_name.end()), msg.level,
                       std::string(msg.payload.begin(), msg.payload.end())});
  }
  void flush_() override {}

  friend class LogCapture;
};

// Members are set in declaration order: logger_ comes before saved_level_ and saved_sinks_, which
// read from it.
LogCapture::LogCapture(const std::string& name, spdlog::level::level_enum level)
    : logger_(spdlog_logger(name)),
      sink_(std::make_shared<Sink>()),
      saved_level_(logger_->level()),
      saved_sinks_(logger_->sinks()) {
  // The sink level keeps messages below `level` out even if the logger's level is lowered later.
  sink_->set_level(level);
  // Replacing the sink list stops output to standard error while the capture lives.
  logger_->sinks() = {sink_};
  logger_->set_level(level);
}

LogCapture::~LogCapture() {
  // The saved sinks include any earlier capture's sink, so nested captures restore correctly only
  // when ended in reverse order.
  logger_->sinks() = saved_sinks_;
  logger_->set_level(saved_level_);
}

std::vector<LogRecord> LogCapture::records() const {
  // The sink's own mutex guards records, because sink_it_ appends to it with that mutex held.
  std::lock_guard<std::mutex> lock(sink_->mutex_);
  return sink_->records;
}

}  // namespace plovet::base
