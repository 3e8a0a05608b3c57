#pragma once

#include "core/json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmo::storage {

// Passwords at rest: AES-256-GCM under the per-user key, with a fresh random nonce
// for every value. The sealed bytes are version byte, 12-byte nonce, ciphertext and
// 16-byte tag; a changed bit anywhere or another key makes opening fail.
std::optional<std::string> seal_secret(std::string_view key, std::string_view plain, std::string& error);
std::optional<std::string> open_secret(std::string_view key, std::string_view sealed);

// The JSON form of a protected value: an object with one marker member holding the
// Base64 of the sealed bytes. No plain string can be mistaken for it.
Json protected_value(std::string_view sealed);
bool is_protected_value(const Json& value);
// The sealed bytes of a protected value; nullopt when its Base64 is broken.
std::optional<std::string> sealed_bytes(const Json& value);

}  // namespace velmo::storage
