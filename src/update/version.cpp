/*
 * Converts between dotted version text and three numbers; leading zeros do not survive the round
 * trip, so "01.2.3" comes back as "1.2.3".
 */
#include "update/version.hpp"

namespace velmo::update {

namespace {

// Six digits give at most 999999, so the sum in parse_part cannot overflow 32 bits.
constexpr std::size_t kMaxDigits = 6;

std::optional<std::uint32_t> parse_part(std::string_view part) {
  if (part.empty() || part.size() > kMaxDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  std::uint32_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const auto dot = text.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    const auto value = parse_part(text.substr(0, dot));
    if (!value) return std::nullopt;
    parts[i] = *value;
    if (!last) text.remove_prefix(dot + 1);
  }
  return Version{parts[0], parts[1], parts[2]};
}

std::string to_string(const Version& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

}  // namespace velmo::update
