// libFuzzer target: the daemon client's reading of a reply. The input is the byte stream a
// daemon sends back; it goes through a real socket into the frame reader (header, body, cut-short
// and size checks), then the body decoding (UTF-8, JSON) and the reading of a tool-call reply.
// Every failure must be one of the documented error kinds; anything else aborts.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plovet/base/errors.hpp"
#include "plovet/base/unique_fd.hpp"
#include "plovet/core/toolwire.hpp"

namespace {

namespace wire = plovet::core::toolwire;

// Inputs are cut to this size so one send always fits the socket buffer.
constexpr std::size_t kMaxInput = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) size = kMaxInput;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  plovet::base::UniqueFd reader(fds[0]);
  {
    plovet::base::UniqueFd writer(fds[1]);
    if (size > 0 && ::send(writer.get(), data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
      std::abort();
    }
  }
  try {
    std::string body =
        wire::read_frame(reader.get(), wire::MAX_REPLY_SIZE, std::chrono::seconds(1), "reply");
    wire::Value reply = wire::decode_reply_body(body);
    wire::tool_call_result(reply);
  } catch (const wire::FrameError&) {
  } catch (const wire::MCPToolError&) {
  } catch (const plovet::base::Error&) {
    // UnicodeDecodeError, JsonDecodeError, TypeError, KeyError: the documented plain errors.
  }
  return 0;
}
