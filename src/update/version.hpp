#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::update {

// A release version: three numbers compared part by part.
struct Version {
  std::uint32_t major = 0, minor = 0, patch = 0;
  auto operator<=>(const Version&) const = default;
};

// Exactly three parts of 1 to 6 decimal digits (leading zeros allowed) separated
// by dots, nothing before, between or after.
std::optional<Version> parse_version(std::string_view text);

// "major.minor.patch" in decimal.
std::string to_string(const Version& version);

}  // namespace velmo::update
