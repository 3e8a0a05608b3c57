#pragma once

#include "core/json.hpp"
#include "core/text.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace velmo::irc {

// The connection settings the page hands to connect_irc.
struct IrcConfig {
  std::string host;
  std::uint16_t port = 0;
  std::string nick;
  std::string channel;
  std::optional<std::string> password;
  bool use_ssl = false;
  std::map<std::string, std::string> nickserv_passwords;
  std::map<std::string, std::string> channel_keys;
};

// Decodes the `config` argument strictly: required keys with their JSON types,
// `port` an integer 0..65535, `password` a string or null, unknown keys ignored.
// Returns the reason when the object cannot be used.
std::variant<IrcConfig, std::string> decode_irc_config(const Json& object);

// The nick as the server will see it: umlauts spelled out, only characters IRC
// allows, never empty (a guest name built from `millis`), at most 30 bytes.
std::string sanitize_nick(std::string_view wanted, std::uint64_t millis);

// The USER name: the first eight ASCII letters and digits of the nick.
std::string user_name_for(std::string_view nick);

std::string trim_ascii_space(std::string_view text);

}  // namespace velmo::irc
