// Chat lines: PRIVMSG (with CTCP), NOTICE (with NickServ prompts and CTCP VERSION
// answers) and TOPIC.
#include "irc/irc_config.hpp"
#include "irc/outbound_text.hpp"
#include "irc/session_logic.hpp"

namespace velmo::irc {
namespace {

bool asks_to_identify(std::string_view text) {
  for (const char* word : {"identify", "identifizieren", "eingetragen", "registered", "registriert"})
    if (contains_ascii_nocase(text, word)) return true;
  return false;
}

// Keeps at most `limit` characters of valid UTF-8 text, without control characters.
std::string printable_prefix(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size() && count < limit;) {
    const Utf8Char c = decode_utf8_at(text, i);
    if (!is_unicode_control(c.code)) {
      out.append(text.substr(i, c.length));
      ++count;
    }
    i += c.length;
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
  stamped_message(line, tab, sender, text, "normal", wall);
}

void SessionLogic::stamped_message(const IrcLine& line, std::string_view tab, std::string_view nick,
                                   std::string_view text, std::string_view type, std::int64_t wall) {
  bool has_time = false, has_msgid = false;
  const std::string_view time = line.tag("time", &has_time);
  const std::string_view msgid = line.tag("msgid", &has_msgid);
  events_.message(tab, nick, text, type, wall, has_time ? parse_server_time(time) : std::nullopt,
                  has_msgid ? std::optional<std::string_view>(msgid) : std::nullopt, played_back(line));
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
      const std::string_view version = trim_unicode(kept);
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
