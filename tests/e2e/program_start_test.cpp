// Whole-binary runs of what the programs take from the machine at start: they link none of
// OpenSSL's configuration, provider and random-generator machinery (whose tables a start would
// relocate, and whose first use reads the configuration file), so an OpenSSL configuration that
// OpenSSL refuses stops no state write.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plovet/base/process.hpp"
#include "plovet/base/unicode.hpp"
#include "support/cli_walk.hpp"
#include "support/test_support.hpp"

namespace {

using plovet::testing::EnvGuard;
using plovet::testing::ShellRun;
using plovet::testing::write_file;
using ::testing::IsEmpty;

// The names among the symbols of `program` (defined in it or taken from a shared library) that
// belong to OpenSSL's initialisation, its EVP interface or its random generator.
std::vector<std::string> openssl_machinery_in(const std::string& program) {
  const auto listing = plovet::base::process::run({"nm", "-P", program});
  EXPECT_EQ(listing.exit_code, 0) << listing.err;
  std::vector<std::string> found;
  for (const std::string& line : plovet::base::split(listing.out, "\n")) {
    const std::string name = line.substr(0, line.find(' '));
    if (name == "OPENSSL_init_crypto" || name.starts_with("EVP_") || name.starts_with("RAND_"))
      found.push_back(name);
  }
  return found;
}

TEST(ProgramStart, NeitherProgramLinksOpenSslsInitialisation) {
  for (const char* program : {DIDUVODER_BINARY, TALMEQ_OSTREL_BINARY}) {
    EXPECT_THAT(openssl_machinery_in(program), IsEmpty()) << program;
  }
}

// A configuration whose loading fails (a provider module that does not exist), with OpenSSL told
// to report that as an error: any use of OpenSSL that reads its configuration then fails.
constexpr const char* kRefusedConfiguration = R"(openssl_conf = openssl_init
config_diagnostics = 1

[openssl_init]
providers = provider_sect

[provider_sect]
absent = absent_sect

[absent_sect]
module = /nonexistent/provider.so
activate = 1
)";

TEST_F(CliWalk, ARefusedOpenSslConfigurationStopsNoStateWrite) {
  write_file(repo_ / "refused.cnf", kRefusedConfiguration);
  EnvGuard conf("OPENSSL_CONF", (repo_ / "refused.cnf").string());
  // Each writes the state record through a temporary named from a random source.
  for (const char* line :
       {"diduvoder create-feature 'Start check'", "diduvoder plan", "diduvoder plan --stage=2",
        "diduvoder update-stage 02-setup --status=completed --prompt=plan"}) {
    const ShellRun run = sh(line);
    EXPECT_EQ(run.status, 0) << line << "\n" << run.err;
  }
}

}  // namespace
