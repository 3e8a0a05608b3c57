/*
 * Checks the page's JSON settings key by key and copies them into an IrcConfig, and derives the
 * names used at login. Decoding stops at the first problem and returns one German sentence about
 * it, so a config with several mistakes reports them one at a time. Values are copied as they
 * stand: the decoder calls neither the trimming nor the nick clean-up. The functions keep no state
 * between calls.
 */
#include "irc/irc_config.hpp"

#include <cctype>

namespace velmo::irc {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The returned text is an error, so nullopt means success, also when the key is absent and `out`
// stays untouched. A JSON null is no object and is refused here, unlike a null password.
std::optional<std::string> read_string_map(const Json& object, const char* key,
                                           std::map<std::string, std::string>& out) {
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (!it->is_object()) return std::string(key) + " muss ein Objekt sein";
  for (const auto& [name, value] : it->items()) {
    if (!value.is_string()) return std::string(key) + " darf nur Zeichenketten enthalten";
    out[name] = value.get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

std::string trim_ascii_space(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::variant<IrcConfig, std::string> decode_irc_config(const Json& object) {
  if (!object.is_object()) return std::string("config muss ein Objekt sein");
  IrcConfig config;
  const auto required_string = [&](const char* key, std::string& out) -> std::optional<std::string> {
    const auto it = object.find(key);
    if (it == object.end()) return std::string(key) + " fehlt";
    if (!it->is_string()) return std::string(key) + " muss eine Zeichenkette sein";
    out = it->get<std::string>();
    return std::nullopt;
  };
  if (auto e = required_string("host", config.host)) return *e;
  const auto port = object.find("port");
  if (port == object.end()) return std::string("port fehlt");
  // The range is tested before the cast, because narrowing to 16 bits would wrap: 65536 would
  // become port 0.
  if (port->is_number_unsigned() && port->get<std::uint64_t>() <= 65535)
    config.port = static_cast<std::uint16_t>(port->get<std::uint64_t>());
  else if (port->is_number_integer() && port->get<std::int64_t>() >= 0 && port->get<std::int64_t>() <= 65535)
    config.port = static_cast<std::uint16_t>(port->get<std::int64_t>());
  else
    return std::string("port muss eine ganze Zahl von 0 bis 65535 sein");
  if (auto e = required_string("nick", config.nick)) return *e;
  if (auto e = required_string("channel", config.channel)) return *e;
  // Absent and null both leave the password unset. An empty string is stored, and
  // registration_lines then sends no PASS for it.
  if (const auto it = object.find("password"); it != object.end() && !it->is_null()) {
    if (!it->is_string()) return std::string("password muss eine Zeichenkette oder null sein");
    config.password = it->get<std::string>();
  }
  const auto ssl = object.find("use_ssl");
  if (ssl == object.end()) return std::string("use_ssl fehlt");
  if (!ssl->is_boolean()) return std::string("use_ssl muss ein Wahrheitswert sein");
  config.use_ssl = ssl->get<bool>();
  if (auto e = read_string_map(object, "nickserv_passwords", config.nickserv_passwords)) return *e;
  if (auto e = read_string_map(object, "channel_keys", config.channel_keys)) return *e;
  return config;
}

std::string sanitize_nick(std::string_view wanted, std::uint64_t millis) {
  static constexpr std::pair<std::string_view, std::string_view> kSpelled[] = {
      {"ä", "ae"}, {"Ä", "Ae"}, {"ö", "oe"}, {"Ö", "Oe"}, {"ü", "ue"}, {"Ü", "Ue"}, {"ß", "ss"}};
  static constexpr std::string_view kAllowedPunctuation = "_-[]\\^{}|";
  const std::string trimmed = trim_ascii_space(wanted);
  std::string out;
  // Walks bytes, not characters, so a spelled-out letter advances by its whole UTF-8 length: "
  // Jörg 1" is trimmed and becomes "Joerg1".
  for (std::size_t i = 0; i < trimmed.size();) {
    bool replaced = false;
    for (const auto& [from, to] : kSpelled) {
      if (std::string_view(trimmed).substr(i).starts_with(from)) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (replaced) continue;
    const char c = trimmed[i++];
    const auto u = static_cast<unsigned char>(c);
    // The 0x80 test drops every byte of a multi-byte character not in the table, whatever the
    // locale makes of isalnum.
    if (u < 0x80 && (std::isalnum(u) || kAllowedPunctuation.find(c) != std::string_view::npos)) out += c;
  }
  // The result always has three digits: 950 gives 50 and then 150, 899 gives 999.
  if (out.empty()) return "Gast_" + std::to_string(millis % 1000 % 900 + 100);
  // The underscore goes in before the cut, so it counts towards the 30 bytes.
  if (std::isdigit(static_cast<unsigned char>(out[0])) || out[0] == '-') out.insert(out.begin(), '_');
  if (out.size() > 30) out.resize(30);
  return out;
}

// Other characters are skipped, not counted: "Joerg_1" gives "Joerg1", while "___" leaves nothing
// and yields the fallback name.
std::string user_name_for(std::string_view nick) {
  std::string out;
  for (const char c : nick) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u)) out += c;
    if (out.size() == 8) break;
  }
  return out.empty() ? "velmouser" : out;
}

}  // namespace velmo::irc
