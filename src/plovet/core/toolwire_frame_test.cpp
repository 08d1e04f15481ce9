/*
 * Tests the frame functions over a connected pair of Unix stream sockets within one process: the
 * header's byte layout, a round trip, a body large enough to need a writing thread, the errors of
 * a peer that closes early or announces too much, deadlines, a send to a closed peer, and
 * close_checked's report of a pending reset. SocketPair owns both ends through UniqueFd, so
 * resetting one end closes it; send_raw writes bytes without framing so the tests can send broken
 * frames; and os_errno turns an OSError into its errno.
 */
#include "plovet/core/toolwire_frame.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace plovet::core::toolwire {
namespace {

using plovet::base::OSError;
using plovet::base::UniqueFd;
using namespace std::chrono_literals;
using namespace std::string_literals;

// A connected pair of Unix stream sockets.
struct SocketPair {
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    a.reset(fds[0]);
    b.reset(fds[1]);
  }
  UniqueFd a;
  UniqueFd b;
};

void send_raw(int fd, const std::string& bytes) {
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
}

// Returns 0 when the action throws nothing; exceptions other than OSError pass through to the
// test.
int os_errno(const std::function<void()>& action) {
  try {
    action();
  } catch (const OSError& e) {
    return e.error_number;
  }
  return 0;
}

TEST(ToolwireFrame, HeaderIsBigEndianUnsigned32) {
  EXPECT_EQ(HEADER_FORMAT, ">I");
  EXPECT_EQ(HEADER_SIZE, 4u);
  EXPECT_EQ(encode_header(0), std::string(4, '\0'));
  EXPECT_EQ(encode_header(0x01020304), "\x01\x02\x03\x04");
  EXPECT_EQ(encode_header(0xFFFFFFFFu), "\xff\xff\xff\xff");
  EXPECT_EQ(decode_header("\x01\x02\x03\x04"), 0x01020304u);
  EXPECT_EQ(decode_header("\xff\xff\xff\xff"), 0xFFFFFFFFu);
  // The explicit length of 6 keeps the three zero bytes of the header, which would otherwise end
  // the literal.
  EXPECT_EQ(encode_frame("{}"), std::string("\0\0\0\x02{}", 6));
  EXPECT_THROW(encode_header(0x100000000ull), FrameError);
  EXPECT_THROW(decode_header("abc"), plovet::base::ValueError);
}

TEST(ToolwireFrame, WritesAndReadsOneFrame) {
  SocketPair pair;
  const std::string body = "{\"jsonrpc\": \"2.0\"}";
  write_frame(pair.a.get(), body, deadline_after(1s));
  EXPECT_EQ(read_frame(pair.b.get(), 1024, 1s), body);
  // An empty body is a header of four zero bytes; read_exact with a count of 0 returns without
  // waiting.
  write_frame(pair.a.get(), "", deadline_after(1s));
  EXPECT_EQ(read_frame(pair.b.get(), 1024, 1s), "");
}

TEST(ToolwireFrame, LargeBodyArrivesInPieces) {
  SocketPair pair;
  // 3 MiB (3145728 bytes) is more than the pair buffers, so write_frame waits in wait_ready until
  // the reader drains; the writer needs its own thread, or both sides would wait on each other.
  // max_size equal to the body size is accepted.
  const std::string body(3 << 20, 'x');  // larger than the socket buffers
  std::thread writer([&] { write_frame(pair.a.get(), body, deadline_after(10s)); });
  std::string got = read_frame(pair.b.get(), body.size(), 10s);
  writer.join();
  EXPECT_EQ(got, body);
}

TEST(ToolwireFrame, PeerClosingEarlyIsAFrameError) {
  struct Row {
    std::string sent;
    std::string message;
  };
  // "got M of N" counts the bytes of the current step only: the third row sends a whole header
  // announcing 10 (0x0a) and four body bytes, so the body step reports 4 of 10, and its name is
  // "reply" without "header".
  const Row rows[] = {
      {"", "reply header cut short: got 0 of 4 bytes"},
      {"\0\0"s, "reply header cut short: got 2 of 4 bytes"},
      {"\0\0\0\x0a{\"a\""s, "reply cut short: got 4 of 10 bytes"},
  };
  for (const Row& row : rows) {
    SocketPair pair;
    if (!row.sent.empty()) send_raw(pair.a.get(), row.sent);
    // Closing the sending end makes the reader's recv return 0 once the sent bytes are used up.
    pair.a.reset();
    try {
      read_frame(pair.b.get(), 1024, 1s, "reply");
      ADD_FAILURE() << "no error for " << row.message;
    } catch (const FrameError& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
  }
}

TEST(ToolwireFrame, AnnouncedLengthAboveTheLimitIsRefusedBeforeReading) {
  SocketPair pair;
  // 0xffffffff against a limit of 1000 fails before any body byte is read; the three bytes after
  // the header stay unread.
  send_raw(pair.a.get(),
           "\xff\xff\xff\xff"
           "abc");
  try {
    read_frame(pair.b.get(), 1000, 1s, "reply");
    ADD_FAILURE() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(std::string(e.what()), "reply too large (4294967295 bytes)");
  }
  // Exactly at the limit is accepted.
  SocketPair exact;
  // The check is length > max_size, so a body of exactly 5 against a limit of 5 passes.
  write_frame(exact.a.get(), "12345", deadline_after(1s));
  EXPECT_EQ(read_frame(exact.b.get(), 5, 1s), "12345");
}

TEST(ToolwireFrame, DeadlinesGiveTimedOut) {
  SocketPair pair;
  send_raw(pair.a.get(), "\0\0\0\x05"s);  // a header, then silence
  // The header announcing 5 bytes is read; the body step then waits 50 ms for bytes that never
  // come.
  EXPECT_EQ(os_errno([&] { read_frame(pair.b.get(), 100, 50ms); }), ETIMEDOUT);
  try {
    // Nothing is left to read, so the single byte times out with the message "timed out".
    read_exact(pair.b.get(), 1, deadline_after(10ms), "x");
    ADD_FAILURE() << "no time-out";
  } catch (const OSError& e) {
    EXPECT_EQ(std::string(e.what()), "timed out");
  }
  // A send into a full buffer that is never drained.
  EXPECT_EQ(
      os_errno([&] { send_all(pair.b.get(), std::string(8 << 20, 'y'), deadline_after(50ms)); }),
      ETIMEDOUT);
}

TEST(ToolwireFrame, SendToAClosedPeerIsBrokenPipeWithoutSignal) {
  SocketPair pair;
  pair.b.reset();
  // EPIPE arrives as an OSError; without MSG_NOSIGNAL the SIGPIPE would end the test process.
  EXPECT_EQ(os_errno([&] { write_frame(pair.a.get(), "{}", deadline_after(1s)); }), EPIPE);
}

TEST(ToolwireFrame, CloseReportsAPendingReset) {
  // The peer closes with data unread: the reset waits on this socket until it is closed.
  SocketPair pair;
  send_raw(pair.a.get(), "unread");
  pair.b.reset();
  // The reset is reported as ECONNRESET, yet the descriptor is closed and the UniqueFd is empty
  // afterwards.
  EXPECT_EQ(os_errno([&] { close_checked(pair.a); }), ECONNRESET);
  EXPECT_FALSE(pair.a);
  // A clean close reports nothing.
  SocketPair clean;
  close_checked(clean.a);
  EXPECT_FALSE(clean.a);
  // An empty UniqueFd returns at the first check, so a second call throws nothing.
  close_checked(clean.a);  // owns nothing: no effect
}

}  // namespace
}  // namespace plovet::core::toolwire
