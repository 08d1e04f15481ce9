/*
 * Tests for named loggers and captures. They cover creation and registration with spdlog, reuse of
 * a logger registered elsewhere, concurrent first use, and the exact lines written to standard
 * error. They also cover captures that record by level and restore the level and sinks, one at a
 * time or nested. The spdlog registry is shared by the whole process, so each test uses its own
 * logger name.
 */
#include "plovet/base/log_capture.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace plovet::base {
namespace {

TEST(Log, GetLoggerCreatesOnceAndRegisters) {
  const std::string name = "plovet.test.log.create";
  // The name must still be unregistered, or this would not test creation.
  ASSERT_EQ(spdlog::get(name), nullptr);
  const auto first = spdlog_logger(name);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), name);
  EXPECT_EQ(first->level(), spdlog::level::warn);
  EXPECT_EQ(spdlog::get(name), first);
  EXPECT_EQ(spdlog_logger(name), first);
}

TEST(Log, GetLoggerReturnsALoggerRegisteredElsewhere) {
  const std::string name = "plovet.test.log.foreign";
  // This logger is registered directly, bypassing spdlog_logger.
  auto foreign = std::make_shared<spdlog::logger>(name);
  spdlog::register_logger(foreign);
  EXPECT_EQ(spdlog_logger(name), foreign);
  // Dropping it keeps this registration out of the process-wide registry for later tests.
  spdlog::drop(name);
}

TEST(Log, ConcurrentFirstUseYieldsOneLogger) {
  const std::string name = "plovet.test.log.concurrent";
  std::vector<std::shared_ptr<spdlog::logger>> got(8);
  std::vector<std::thread> threads;
  // Eight threads race on first use; all must get the same logger.
  for (auto& slot : got) threads.emplace_back([&slot, &name] { slot = spdlog_logger(name); });
  for (auto& t : threads) t.join();
  for (const auto& logger : got) EXPECT_EQ(logger, got.front());
}

TEST(Log, WritesPlainLinesAtWarningAndAboveToStandardError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  // A child process takes the redirected standard error, so the test runner's own output is
  // untouched.
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDERR_FILENO);
    auto logger = get_logger("plovet.test.log.stderr");
    logger->info("not shown");
    logger->warn("Missing chunk fragment: {}", "06-x");
    logger->error("bad {}", 1);
    logger->flush();
    // _Exit skips destructors and atexit handlers, so the explicit flush above is what gets the
    // lines out.
    std::_Exit(0);
  }
  ::close(fds[1]);
  std::string err;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    err.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(err,
            "warning: plovet.test.log.stderr: Missing chunk fragment: 06-x\n"
            "error: plovet.test.log.stderr: bad 1\n");
}

TEST(LogCapture, RecordsMessagesAndRestoresLevelAndSinks) {
  const std::string name = "plovet.test.log.capture";
  const auto logger = spdlog_logger(name);
  const auto sinks_before = logger->sinks();
  {
    LogCapture capture(name);
    // The other logger's message must reach only its own capture.
    LogCapture other("plovet.test.log.other");
    EXPECT_EQ(logger->level(), spdlog::level::trace);
    get_logger(name)->warn("fallback to {}", "stdio");
    // The capture sets level trace, so this debug message is recorded.
    get_logger(name)->debug("paging {}", 2);
    get_logger("plovet.test.log.other")->warn("not this logger");
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].logger, name);
    EXPECT_EQ(records[0].level, spdlog::level::warn);
    EXPECT_EQ(records[0].message, "fallback to stdio");
    EXPECT_EQ(records[1].level, spdlog::level::debug);
    EXPECT_EQ(records[1].message, "paging 2");
    ASSERT_EQ(other.records().size(), 1u);
    EXPECT_EQ(other.records()[0].message, "not this logger");
  }
  // Back to the warning level that spdlog_logger set at creation.
  EXPECT_EQ(logger->level(), spdlog::level::warn);
  EXPECT_EQ(logger->sinks(), sinks_before);
}

TEST(LogCapture, RecordsOnlyFromItsLevelUp) {
  const std::string name = "plovet.test.log.capture-level";
  LogCapture capture(name, spdlog::level::warn);
  get_logger(name)->info("progress");
  get_logger(name)->warn("daemon unavailable");
  get_logger(name)->error("failed");
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "daemon unavailable");
  EXPECT_EQ(records[1].level, spdlog::level::err);
}

TEST(LogCapture, NestedCapturesRestoreInTurn) {
  const std::string name = "plovet.test.log.nested";
  const auto sinks_before = spdlog_logger(name)->sinks();
  {
    LogCapture outer(name, spdlog::level::info);
    {
      // The inner capture replaces the outer one's sink, so "inner" reaches only the inner
      // capture.
      LogCapture inner(name);
      get_logger(name)->warn("inner");
      ASSERT_EQ(inner.records().size(), 1u);
    }
    // With the inner capture gone, the outer sink is back and records again.
    get_logger(name)->warn("outer");
    EXPECT_EQ(spdlog_logger(name)->level(), spdlog::level::info);
    ASSERT_EQ(outer.records().size(), 1u);
    EXPECT_EQ(outer.records()[0].message, "outer");
  }
  EXPECT_EQ(spdlog_logger(name)->level(), spdlog::level::warn);
  EXPECT_EQ(spdlog_logger(name)->sinks(), sinks_before);
}

}  // namespace
}  // namespace plovet::base
