#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velmo::update {

using PublicKey = std::array<std::uint8_t, 32>;

// An Ed25519 public key written as 64 hexadecimal digits; nothing for any other
// text, the empty one included (a build without a key accepts no installer).
std::optional<PublicKey> parse_public_key(std::string_view hex);

// True when `signature` (the 64 raw bytes of the release's .sig file) is a valid
// Ed25519 signature of the whole file under `key`.
bool verify_file_signature(const std::filesystem::path& file, std::string_view signature, const PublicKey& key);

}  // namespace velmo::update
