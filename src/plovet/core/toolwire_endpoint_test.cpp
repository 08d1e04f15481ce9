/*
 * Tests the endpoint rule that the client and the daemon share: fixed hash vectors for repository
 * roots, the Unix socket path built from a user name and that hash, the cleaning of user names,
 * the choice of user name from USER and USERNAME, the Windows port range, and the reading of TCP
 * endpoints. EnvGuard and CwdGuard set the environment and the working directory for one scope and
 * put them back afterwards. The root test builds real folders and a directory link under a
 * temporary folder so that resolution has something to follow.
 */
#include "plovet/core/toolwire_endpoint.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "plovet/base/errors.hpp"
#include "support/test_support.hpp"

namespace plovet::core::toolwire {
namespace {

namespace fs = std::filesystem;
using plovet::base::UnicodeDecodeError;
using plovet::base::ValueError;
using plovet::testing::CwdGuard;
using plovet::testing::EnvGuard;
using plovet::testing::TempDir;

TEST(ToolwireEndpoint, RepoHashVectors) {
  // The vectors pin the hash so that a client and a daemon built separately still agree on the
  // same text; a byte that is not valid UTF-8 is refused rather than hashed.
  EXPECT_EQ(repo_hash("/tmp/repo"), "b6fe87a9b936bea6");
  EXPECT_EQ(repo_hash("/home/dev/project"), "1afbf223bb0b58ba");
  EXPECT_EQ(repo_hash("/"), "8a5edab282632443");
  EXPECT_THROW(repo_hash("/tmp/\xff"), UnicodeDecodeError);
}

TEST(ToolwireEndpoint, UnixSocketPath) {
  EXPECT_EQ(unix_endpoint("/tmp/repo", "alice"), "/tmp/talmeq-ostrel-alice-b6fe87a9b936bea6.sock");
  // An empty user name is kept as it is, leaving two dashes between the prefix and the hash; the
  // fallback to "default" belongs to current_user_name, not to this function.
  EXPECT_EQ(unix_endpoint("/tmp/repo", ""), "/tmp/talmeq-ostrel--b6fe87a9b936bea6.sock");
}

TEST(ToolwireEndpoint, SafeUserName) {
  struct Row {
    std::string user;
    std::string safe;
  };
  // The dot is replaced along with the path characters, so "J. Doe" loses both its dot and its
  // space. \x1c, the no-break space and the ideographic space count as white space, the zero-width
  // space does not. The last rows fix the order of the steps: the cut counts code points, so 20 x
  // and 13 é (33 characters) lose one é, and it comes after the replacement, so 31 a and ". b"
  // become 31 a and the underscore of the dot, with the second underscore and the b beyond 32.
  const Row rows[] = {
      {"J. Doe", "J__Doe"},
      {"a:b\\c", "a_b_c"},
      {"/*?\"<>|.", "________"},
      {"tab\there\nnl", "tab_here_nl"},
      {"nb\u00a0sp\u3000id\x1c"
       "x",
       "nb_sp_id_x"},
      {"zero\u200bwidth", "zero\u200bwidth"},  // not white space
      {std::string(40, 'a'), std::string(32, 'a')},
      // Cut in characters, not bytes, and after the replacement.
      {std::string(20, 'x') +
           "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
       std::string(20, 'x') +
           "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
      {std::string(31, 'a') + ". b", std::string(31, 'a') + "_"},
  };
  for (const Row& row : rows) EXPECT_EQ(safe_user_name(row.user), row.safe) << row.user;
  EXPECT_THROW(safe_user_name("bad\xc3"), UnicodeDecodeError);
}

TEST(ToolwireEndpoint, UserNameFromTheEnvironment) {
  {
    EnvGuard user("USER", "alice");
    EnvGuard username("USERNAME", "bob");
    EXPECT_EQ(current_user_name(), "alice");
  }
  {
    EnvGuard user("USER", "");
    EnvGuard username("USERNAME", "bob");
    EXPECT_EQ(current_user_name(), "");
  }
  {
    EnvGuard user("USER", std::nullopt);
    EnvGuard username("USERNAME", "");
    EXPECT_EQ(current_user_name(), "");
  }
  {
    EnvGuard user("USER", std::nullopt);
    EnvGuard username("USERNAME", std::nullopt);
    EXPECT_EQ(current_user_name(), "default");
    // daemon_endpoint reads the environment at the time of the call; 27 is the length of
    // "/tmp/talmeq-ostrel-default-".
    EXPECT_EQ(daemon_endpoint("/tmp/talmeq-endpoint-test/repo").substr(0, 27),
              "/tmp/talmeq-ostrel-default-");
  }
}

TEST(ToolwireEndpoint, WindowsPorts) {
  // Three fixed ports pin the formula; the loop checks that other roots, among them a
  // Windows-style path and a non-ASCII one, land in [30000, 37000), as the modulo 7000 plus 30000
  // requires.
  EXPECT_EQ(windows_endpoint("/tmp/repo"), "tcp://localhost:31851");
  EXPECT_EQ(windows_endpoint("/home/dev/project"), "tcp://localhost:30041");
  EXPECT_EQ(windows_endpoint("/"), "tcp://localhost:30817");
  for (const char* root : {"/a", "/b/c", "C:\\work\\x", "/tmp/\u00e9"}) {
    std::uint16_t port = tcp_endpoint_port(windows_endpoint(root));
    EXPECT_GE(port, 30000);
    EXPECT_LT(port, 37000);
  }
}

TEST(ToolwireEndpoint, SameEndpointForRelativeLinkedAndTrailingSlashRoots) {
  EnvGuard user("USER", "alice");
  TempDir tmp;
  fs::create_directories(tmp / "repo" / "sub");
  fs::create_directory_symlink(tmp / "repo", tmp / "link");
  const std::string expected = unix_endpoint((tmp / "repo").string(), "alice");
  CwdGuard cwd(tmp.path());
  // Every spelling of the same folder must give one endpoint: absolute, relative to the working
  // directory, with a trailing slash, through the link, and with ".." after an existing or a
  // missing component ("missing" is kept by the resolution, then cancelled by "..").
  EXPECT_EQ(daemon_endpoint(tmp / "repo"), expected);
  EXPECT_EQ(daemon_endpoint("repo"), expected);
  EXPECT_EQ(daemon_endpoint("repo/"), expected);
  EXPECT_EQ(daemon_endpoint("link"), expected);
  EXPECT_EQ(daemon_endpoint("repo/sub/.."), expected);
  EXPECT_EQ(daemon_endpoint("./repo/missing/.."), expected);
}

TEST(ToolwireEndpoint, TcpEndpoints) {
  EXPECT_TRUE(is_tcp_endpoint("tcp://localhost:31851"));
  EXPECT_FALSE(is_tcp_endpoint("/tmp/talmeq-ostrel-a-b.sock"));
  EXPECT_FALSE(is_tcp_endpoint("TCP://localhost:1"));
  EXPECT_EQ(tcp_endpoint_port("tcp://localhost:31851"), 31851);
  // The port is read after the last colon, so a bracketed IPv6 host with colons of its own still
  // gives 8080.
  EXPECT_EQ(tcp_endpoint_port("tcp://[::1]:8080"), 8080);
  for (const char* bad : {"tcp://localhost:", "tcp://localhost:x1", "tcp://localhost:12a",
                          "tcp://localhost:-1", "tcp://localhost:70000"}) {
    // An empty tail, a tail with letters before or after the digits, a sign, or a number above
    // 65535 is refused.
    EXPECT_THROW(tcp_endpoint_port(bad), ValueError) << bad;
  }
}

}  // namespace
}  // namespace plovet::core::toolwire
