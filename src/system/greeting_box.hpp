#pragma once

#include "core/command_table.hpp"
#include "core/outcome.hpp"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmo::system {

// Where greetings go and how long one may take.
struct GreetingConfig {
  std::string radio_host;
  std::uint16_t port = 443;
  std::chrono::milliseconds timeout{20000};

  static GreetingConfig from_build_settings();
};

// The form encoding of the site: letters, digits and "-._~" stay, a space is
// "+", every other UTF-8 byte is "%" and two upper-case hex digits.
std::string form_encode(std::string_view value);

// The form body for trimmed values: "gbname=…&gbtext=…".
std::string greeting_form_body(std::string_view name, std::string_view text);

// Checks that fail before any network activity: empty after trimming, or more
// than 100 (name) or 2000 (text) characters. Nothing when the entry may be sent.
std::optional<std::string> greeting_input_error(std::string_view trimmed_name, std::string_view trimmed_text);

// True when the site took the entry: " 200" in the first line, or its
// confirmation word anywhere (matched without its "ü", whatever the encoding).
bool greeting_accepted(std::string_view response);

// The send_grussbox command.
asio::awaitable<Outcome> send_grussbox(GreetingConfig config, std::string name, std::string text);

void register_greeting_commands(CommandTable& table, GreetingConfig config);

}  // namespace velmo::system
