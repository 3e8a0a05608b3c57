/*
 * Posts a greeting to the radio host's web form and turns the result into a German message.
 * send_grussbox trims and checks the input, encodes the form body, posts it within the configured
 * timeout and then judges the response. Failures are told apart in that order: bad input, timeout,
 * transport error, and finally a response that does not show acceptance.
 */
#include "system/greeting_box.hpp"

#include "core/text.hpp"
#include "velmo/build_settings.hpp"
#include "web_client/deadline.hpp"
#include "web_client/https_client.hpp"

namespace velmo::system {

namespace {

constexpr std::size_t kMaxNameCharacters = 100;
constexpr std::size_t kMaxTextCharacters = 2000;

}  // namespace

GreetingConfig GreetingConfig::from_build_settings() {
  GreetingConfig config;
  config.radio_host = std::string(settings::kRadioHost);
  config.port = settings::kWebPort;
  return config;
}

// Encodes byte by byte, so a UTF-8 letter becomes one escape per byte: "Grüße an" gives
// "Gr%C3%BC%C3%9Fe+an".
std::string form_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Three output characters per input byte is the worst case, so the string does not grow again in
  // the loop.
  out.reserve(value.size() * 3);
  for (char ch : value) {
    // Plain char may be signed, and a negative value would index outside kHex. As unsigned, 0xC3
    // splits into 12 and 3, giving "C3".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string greeting_form_body(std::string_view name, std::string_view text) {
  return "gbname=" + form_encode(name) + "&gbtext=" + form_encode(text);
}

std::optional<std::string> greeting_input_error(std::string_view name, std::string_view text) {
  // The caller passes trimmed text, so input of white space alone is refused here too.
  if (name.empty() || text.empty()) return "Name und Text dürfen nicht leer sein.";
  if (count_characters(name) > kMaxNameCharacters || count_characters(text) > kMaxTextCharacters)
    return "Name oder Text ist zu lang.";
  return std::nullopt;
}

bool greeting_accepted(std::string_view response) {
  // Without a line feed, find returns npos and substr takes the whole response.
  const std::string_view first_line = response.substr(0, response.find('\n'));
  // Either sign is enough: the status in the first line or the word in the page. The fragment
  // starts after the umlaut, so the page's encoding of that letter does not matter.
  return first_line.find(" 200") != std::string_view::npos || response.find("bermittelt") != std::string_view::npos;
}

asio::awaitable<Outcome> send_grussbox(GreetingConfig config, std::string name, std::string text) {
  // The views point into name and text, which are by-value parameters kept in the coroutine frame,
  // so they stay valid across the co_await.
  const std::string_view trimmed_name = trim_unicode(name);
  const std::string_view trimmed_text = trim_unicode(text);
  if (auto error = greeting_input_error(trimmed_name, trimmed_text)) co_return Outcome::fail(*error);

  const web_client::WebHost host{config.radio_host, config.port};
  auto response = co_await web_client::within(
      config.timeout, web_client::post_form(host, greeting_form_body(trimmed_name, trimmed_text)));
  // The result has two layers: an empty outer value means the time ran out, and the inner one
  // holds either a failure or the response text.
  if (!response) co_return Outcome::fail("Zeitüberschreitung beim Senden der Duderuv.");
  if (!response->ok()) {
    const auto& failure = response->failure();
    // Connection and handshake failures get their own introduction; those of other stages are
    // passed on with their message alone.
    switch (failure.stage) {
      case web_client::Stage::connect:
        co_return Outcome::fail("Verbindung zum Duderuv-Server fehlgeschlagen: " + failure.message);
      case web_client::Stage::handshake:
        co_return Outcome::fail("SSL-Verbindung fehlgeschlagen: " + failure.message);
      default:
        co_return Outcome::fail(failure.message);
    }
  }
  if (!greeting_accepted(response->value()))
    co_return Outcome::fail("Der Duderuv-Server hat die Nachricht nicht angenommen.");
  co_return Outcome::ok("Eintrag erfolgreich übermittelt!");
}

void register_greeting_commands(CommandTable& table, GreetingConfig config) {
  table.add("send_grussbox", [config](Args& args) -> Job {
    std::string name = args.string("name");
    std::string text = args.string("text");
    return [config, name = std::move(name), text = std::move(text)]() -> asio::awaitable<Outcome> {
      co_return co_await send_grussbox(config, name, text);
    };
  });
}

}  // namespace velmo::system
