/*
 * Derives the daemon's endpoint from a repository root: the root is resolved, then non-Windows
 * builds name a /tmp socket from a sanitized user name and the first 16 hex characters of the
 * SHA-256 of the resolved root, while Windows builds map a second hash of that prefix to a
 * localhost TCP port. is_tcp_endpoint and tcp_endpoint_port read an endpoint back so the transport
 * can pick its route.
 */
#include "plovet/core/toolwire_endpoint.hpp"

#include <charconv>
#include <cstdlib>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/sha256.hpp"
#include "plovet/base/unicode.hpp"

namespace plovet::core::toolwire {

namespace base = plovet::base;

namespace {

// The user name is cut to this many characters in the socket path.
constexpr std::size_t kMaxUserChars = 32;
// Windows ports lie in [kPortBase, kPortBase + kPortRange).
constexpr unsigned kPortBase = 30000;
constexpr unsigned kPortRange = 7000;

// Each of these code points, and any white space, becomes '_' in the socket path.
bool replaced_in_user_name(char32_t cp) {
  switch (cp) {
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
    case U'.': return true;
    default: return base::is_white_space(cp);
  }
}

}  // namespace

std::string repo_hash(std::string_view resolved_root) {
  base::check_utf8(resolved_root);  // the hash is of UTF-8 text: refuse anything else
  return base::sha256_hex(resolved_root).substr(0, 16);
}

std::string safe_user_name(std::string_view user) {
  std::u32string chars = base::decode_utf8(user);
  for (char32_t& cp : chars) {
    if (replaced_in_user_name(cp)) cp = U'_';
  }
  // The cut comes after the replacement and counts code points, not bytes.
  if (chars.size() > kMaxUserChars) chars.resize(kMaxUserChars);
  return base::encode_utf8(chars);
}

std::string current_user_name() {
  // USER wins over USERNAME; "default" is used only when neither is set.
  if (const char* user = std::getenv("USER")) return user;
  if (const char* user = std::getenv("USERNAME")) return user;
  return "default";
}

std::string unix_endpoint(std::string_view resolved_root, std::string_view user) {
  return "/tmp/talmeq-ostrel-" + safe_user_name(user) + "-" + repo_hash(resolved_root) + ".sock";
}

std::string windows_endpoint(std::string_view resolved_root) {
  base::Sha256Digest digest = base::sha256("talmeq-ostrel-" + repo_hash(resolved_root));
  // The first two digest bytes form a number in 0..65535, so the port lies in 30000..36999; bytes
  // 0x01 0x02 give 258 and port 30258.
  unsigned port = (digest[0] * 256u + digest[1]) % kPortRange + kPortBase;
  return "tcp://localhost:" + std::to_string(port);
}

std::string daemon_endpoint(const std::filesystem::path& repo_root) {
  std::string resolved = base::fsx::resolve(repo_root).string();
#ifdef _WIN32
  return windows_endpoint(resolved);
#else
  return unix_endpoint(resolved, current_user_name());
#endif
}

bool is_tcp_endpoint(std::string_view endpoint) { return endpoint.starts_with("tcp://"); }

std::uint16_t tcp_endpoint_port(std::string_view endpoint) {
  // Without a ':', rfind yields npos and npos + 1 wraps to 0, so the whole text is parsed.
  std::string_view text = endpoint.substr(endpoint.rfind(':') + 1);
  unsigned port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || port > 65535) {
    throw base::ValueError("invalid port in daemon endpoint '" + std::string(endpoint) + "'");
  }
  return static_cast<std::uint16_t>(port);
}

}  // namespace plovet::core::toolwire
