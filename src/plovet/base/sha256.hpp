#pragma once
// SHA-256 digests through OpenSSL's SHA-256 functions.

#include <array>
#include <string>
#include <string_view>

namespace plovet::base {

using Sha256Digest = std::array<unsigned char, 32>;

// The SHA-256 digest of the bytes of `data`; never fails.
Sha256Digest sha256(std::string_view data);

// The digest of `data` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view data);

}  // namespace plovet::base
