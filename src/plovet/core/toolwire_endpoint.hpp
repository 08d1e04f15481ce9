#pragma once
// The endpoint of a repository's code-index daemon. The client and the daemon both derive it from
// the repository root, so these functions are the one rule for both sides:
// - elsewhere than on Windows, the Unix socket "/tmp/talmeq-ostrel-{user}-{repo_hash}.sock";
// - on Windows, "tcp://localhost:{port}" with a port in [30000, 37000).
// {repo_hash} is the first 16 lower-case hex digits of the SHA-256 of the resolved root's text.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plovet::core::toolwire {

// The endpoint of the daemon of `repo_root` on this platform: `repo_root` is resolved
// (base::fsx::resolve: absolute, links followed, missing components kept, no trailing separator),
// hashed, and given the Unix or the Windows form. The Unix form reads the environment now
// (current_user_name). Throws what fsx::resolve throws (OSError, ELOOP for a link loop), and
// UnicodeDecodeError when the root's text or the user name is not valid UTF-8.
std::string daemon_endpoint(const std::filesystem::path& repo_root);

// The first 16 hex digits (lower case) of the SHA-256 of the bytes of `resolved_root`.
// Throws UnicodeDecodeError when `resolved_root` is not valid UTF-8.
std::string repo_hash(std::string_view resolved_root);

// The Unix form for an already resolved root and a user name:
// "/tmp/talmeq-ostrel-" + safe_user_name(user) + "-" + repo_hash(resolved_root) + ".sock".
std::string unix_endpoint(std::string_view resolved_root, std::string_view user);

// The Windows form for an already resolved root: the port is (d[0] * 256 + d[1]) % 7000 + 30000,
// d the SHA-256 of "talmeq-ostrel-" + repo_hash(resolved_root). Reads no environment.
std::string windows_endpoint(std::string_view resolved_root);

// The user name of the endpoint: the value of USER when it is defined (even empty), else that of
// USERNAME when defined (even empty), else "default".
std::string current_user_name();

// `user` with each of / \ : * ? " < > | . and every Unicode white-space character replaced by
// "_", then cut to its first 32 characters (code points). Throws UnicodeDecodeError for text that
// is not valid UTF-8.
std::string safe_user_name(std::string_view user);

// Whether the endpoint text names a TCP endpoint (it begins with "tcp://").
bool is_tcp_endpoint(std::string_view endpoint);

// The port of a TCP endpoint: the text after its last ":" read as a decimal number. Throws
// ValueError when that text is not a decimal number from 0 to 65535.
std::uint16_t tcp_endpoint_port(std::string_view endpoint);

}  // namespace plovet::core::toolwire
