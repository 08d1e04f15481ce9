/*
 * Checks sha256_hex on two fixed inputs, the empty one included, and the raw bytes from sha256.
 */
#include "plovet/base/sha256.hpp"

#include <gtest/gtest.h>

namespace plovet::base {
namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The raw digest's first and last bytes match the first and last two digits of the hex form.
  Sha256Digest raw = sha256("abc");
  EXPECT_EQ(raw[0], 0xba);
  EXPECT_EQ(raw[31], 0xad);
}

}  // namespace
}  // namespace plovet::base
