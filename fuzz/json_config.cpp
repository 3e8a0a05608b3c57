// JSON from outside: the strict parser of page commands and host input, the
// configuration text, the password walker, and the record decoders of the
// connection settings, window colours and window geometry. Nothing throws past
// them, and what they accept survives a round trip.
#include "core/json_shape.hpp"
#include "core/strict_json.hpp"
#include "fuzz_check.hpp"
#include "irc/irc_config.hpp"
#include "irc/line_codec.hpp"
#include "shell/geometry.hpp"
#include "shell/window_colors.hpp"
#include "storage/json_text.hpp"
#include "storage/password_fields.hpp"

namespace {

using namespace velmo;
using velmo::fuzz::require;

void decode_config(const Json& value) {
  if (!value.is_object()) return;
  const auto decoded = irc::decode_irc_config(value);
  if (const auto* config = std::get_if<irc::IrcConfig>(&decoded)) {
    const std::string nick = irc::sanitize_nick(config->nick, 1);
    require(!nick.empty() && nick.size() <= 30, "a sanitised nick holds 1 to 30 bytes");
  }
}

void decode_records(const Json& value) {
  decode_config(value);
  if (value.is_object())
    if (const auto it = value.find("config"); it != value.end()) decode_config(*it);
  std::string reason;
  (void)shell::decode_window_colors(value, reason);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = velmo::fuzz::as_text(data, size);

  std::string error;
  if (const auto strict = parse_json_strict(text, &error)) {
    require(!json_shape_error(text), "accepted text is within the bounds");
    const std::string dumped = dump_json(*strict);
    require(is_valid_utf8(dumped), "serialised JSON is valid UTF-8");
    decode_records(*strict);
  }

  Json document;
  if (!storage::parse_json_text(text, document)) {
    const std::string dumped = dump_json(document);
    Json again;
    require(!storage::parse_json_text(dumped, again), "serialised configuration parses again");
    require(again == document, "a configuration survives a round trip");
    storage::for_each_password_field(document, [](Json& value) { value = "sealed"; });
    require(!dump_json(document).empty(), "the walked document still serialises");
    decode_records(document);
  }

  (void)shell::parse_window_state(text);
  return 0;
}
