// Chat lines: PRIVMSG (with CTCP), NOTICE (with NickServ prompts and CTCP VERSION
// answers) and TOPIC.
#include "irc/irc_config.hpp"
#include "irc/outbound_text.hpp"
#include "irc/session_logic.hpp"

namespace velmo::irc {
namespace {

bool asks_to_identify(std::string_view text) {
  const std::string lower = ascii_lower(text);
  for (const char* word : {"identify", "identifizieren", "eingetragen", "registered", "registriert"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// Keeps at most `limit` characters of valid UTF-8 text, without control characters.
std::string printable_prefix(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size() && count < limit;) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (i + len > text.size()) len = text.size() - i;
    std::uint32_t cp = c;
    if (len == 2) cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
    const bool control = cp < 32 || (cp >= 127 && cp <= 159);
    if (!control) {
      out.append(text.substr(i, len));
      ++count;
    }
    i += len;
  }
  return out;
}

}  // namespace

void SessionLogic::on_privmsg(const IrcLine& line, std::int64_t wall) {
  const std::string_view target = line.param(0);
  const std::string_view text = line.param(1);
  const std::string_view sender = line.source_nick();
  const std::string_view tab = is_own(target) ? sender : target;
  if (text.starts_with('\x01')) return on_ctcp_request(line, tab, text, wall);
  bool has_time = false, has_msgid = false;
  const std::string_view time = line.tag("time", &has_time);
  const std::string_view msgid = line.tag("msgid", &has_msgid);
  events_.message(tab, sender, text, "normal", wall, has_time ? parse_server_time(time) : std::nullopt,
                  has_msgid ? std::optional<std::string_view>(msgid) : std::nullopt);
}

void SessionLogic::on_notice(const IrcLine& line, std::int64_t wall) {
  const std::string_view target = line.param(0);
  std::string_view text = line.param(1);
  const std::string_view sender = line.source_nick();
  if (sender.size() == 8 && ascii_lower(sender) == "nickserv" && asks_to_identify(text)) identify(false, wall);
  if (text.starts_with('\x01')) {
    std::string_view body = text.substr(1);
    if (body.ends_with('\x01')) body.remove_suffix(1);
    if (body.size() >= 7 && ascii_lower(body.substr(0, 7)) == "version" && (body.size() == 7 || body[7] == ' ')) {
      const std::string kept = printable_prefix(body.substr(body.size() == 7 ? 7 : 8), 300);
      const std::string_view version = trim_unicode_space(kept);
      events_.ctcp_version(sender, version);
      return;
    }
  }
  while (text.starts_with('\x01')) text.remove_prefix(1);
  while (text.ends_with('\x01')) text.remove_suffix(1);
  events_.message(target.starts_with('#') ? target : kServerTab, sender, text, "notice", wall);
}

void SessionLogic::on_topic(const IrcLine& line, std::int64_t wall) {
  const std::string_view channel = line.param(0);
  const std::string_view topic = line.param(1);
  events_.topic(channel, topic);
  std::string_view sender = line.has_prefix ? line.source_nick() : std::string_view();
  if (sender.empty()) sender = "Server";
  events_.system(channel, "* " + std::string(sender) + " hat das Thema geändert: " + std::string(topic), wall);
}

}  // namespace velmo::irc
