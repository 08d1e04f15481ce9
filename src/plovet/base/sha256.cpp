#include "plovet/base/sha256.hpp"

// OpenSSL 3 marks its SHA-256 functions deprecated in favour of EVP. EVP's digests are fetched
// through the provider machinery: the first digest of a process loads the configuration file and
// builds OpenSSL's tables of algorithm names (about 6 million instructions), and a program that
// links EVP in relocates libcrypto's method tables (some 16,000 pointers) at each start whether
// it hashes or not. These functions compute the same digest with none of that.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

namespace plovet::base {

Sha256Digest sha256(std::string_view data) {
  Sha256Digest digest{};
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, data.data(), data.size());
  SHA256_Final(digest.data(), &ctx);
  return digest;
}

std::string sha256_hex(std::string_view data) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char byte : sha256(data)) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

}  // namespace plovet::base
