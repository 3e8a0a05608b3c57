/*
 * Checks sealing at two levels: raw bytes that open only under their key and only unaltered, and
 * the JSON object that carries those bytes in the config file. The object form must be told apart
 * from anything a user could have typed as a password.
 */
#include "storage/data_protection.hpp"

#include <gtest/gtest.h>

namespace velmo::storage {
namespace {

// Both keys are 32 bytes long, the size of the key file that the store creates.
const std::string kKey(32, 'k');
const std::string kOtherKey(32, 'o');

TEST(DataProtection, SealedValuesOpenOnlyUnderTheirKeyAndUnchanged) {
  std::string error;
  const auto sealed = seal_secret(kKey, "hunter2 ü", error);
  ASSERT_TRUE(sealed) << error;
  EXPECT_EQ(sealed->find("hunter2"), std::string::npos);
  EXPECT_EQ(open_secret(kKey, *sealed), "hunter2 ü");
  EXPECT_EQ(open_secret(kOtherKey, *sealed), std::nullopt);
  // Every bit of the sealed bytes is covered: nonce, ciphertext and tag.
  for (std::size_t i = 0; i < sealed->size(); ++i) {
    std::string flipped = *sealed;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x01);
    EXPECT_EQ(open_secret(kKey, flipped), std::nullopt) << "byte " << i;
  }
  // A value cut to 10 bytes must be refused, not just one with altered bytes.
  EXPECT_EQ(open_secret(kKey, sealed->substr(0, 10)), std::nullopt);
  // A fresh nonce each time: the same password never seals to the same bytes.
  EXPECT_NE(seal_secret(kKey, "hunter2 ü", error), sealed);
}

TEST(DataProtection, TheJsonFormIsNeverAPlainString) {
  std::string error;
  const auto sealed = seal_secret(kKey, "pw", error);
  ASSERT_TRUE(sealed);
  const Json value = protected_value(*sealed);
  EXPECT_TRUE(is_protected_value(value));
  EXPECT_EQ(sealed_bytes(value), sealed);
  // Near misses: the sealed form as a string, a member that is not a string, and an object with an
  // extra member.
  for (const Json& plain : {Json("velmoProtected"), Json(dump_json(value)), Json::object(), Json(nullptr),
                            Json{{"velmoProtected", 1}}, Json{{"velmoProtected", "x"}, {"other", 1}}})
    EXPECT_FALSE(is_protected_value(plain)) << dump_json(plain);
  // '*' is not a base64 character, so decoding yields nothing.
  EXPECT_EQ(sealed_bytes(Json{{"velmoProtected", "not*base64"}}), std::nullopt);
}

}  // namespace
}  // namespace velmo::storage
