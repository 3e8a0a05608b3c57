// Registration and upkeep: capability negotiation, welcome, nick collisions,
// NickServ identification, keepalive answers and CTCP replies.
#include "core/base64.hpp"
#include "irc/irc_config.hpp"
#include "irc/outbound_text.hpp"
#include "irc/session_logic.hpp"
#include "velmo/build_settings.hpp"

#include <ctime>
#include <limits>

namespace velmo::irc {

void SessionLogic::on_cap(const IrcLine& line) {
  const std::string_view sub = line.param(1);
  // Asks for whatever wanted capability is offered and not asked for yet.
  const auto ask = [&] {
    // SASL belongs to the registration, and only where a password is stored for the nick.
    const auto names = caps_.take_requests(!registered_ && passwords_.find(ascii_lower(nick_)).has_value());
    if (names.empty()) return false;
    std::string request = "CAP REQ :";
    for (std::size_t i = 0; i < names.size(); ++i) request += (i ? " " : "") + names[i];
    write_direct(std::move(request));
    return true;
  };
  if (sub == "LS") {
    caps_.offer(line.last());
    // "CAP * LS * :names" announces more lines; answer only after the last one.
    if (line.param(2) == "*") return;
    if (!ask()) end_negotiation();
  } else if (sub == "ACK" || sub == "NAK") {
    if (sub == "ACK")
      caps_.acknowledge(line.last());
    else
      caps_.refuse(line.last());
    if (caps_.enabled("sasl") && sasl_ == SaslState::none && !registered_) {
      sasl_ = SaslState::started;
      write_direct("AUTHENTICATE PLAIN");
    }
    // Registration goes on once the request is answered, granted or not.
    end_negotiation();
  } else if (sub == "NEW") {
    caps_.offer(line.last());
    ask();
  } else if (sub == "DEL") {
    caps_.withdraw(line.last());
  }
}

// CAP END once nothing is asked for any more and a SASL login has its result.
void SessionLogic::end_negotiation() {
  if (registered_ || caps_.awaiting_answer() || sasl_ == SaslState::started || sasl_ == SaslState::sent) return;
  if (negotiation_ended_) return;
  negotiation_ended_ = true;
  write_direct("CAP END");
}

// "AUTHENTICATE +": the server waits for the PLAIN login, sent in pieces of 400
// bytes (and an empty "+" after a last piece of exactly 400). These lines go
// out directly, never through the queue that the protocol log reads.
void SessionLogic::on_authenticate(const IrcLine& line) {
  if (sasl_ != SaslState::started || line.param(0) != "+") return;
  const std::string key = ascii_lower(nick_);
  const std::optional<std::string> password = passwords_.find(key);
  if (!password) {
    write_direct("AUTHENTICATE *");
    return;
  }
  const std::string login = base64_encode(nick_ + '\0' + nick_ + '\0' + *password);
  for (std::size_t at = 0; at < login.size(); at += 400) write_direct("AUTHENTICATE " + login.substr(at, 400));
  if (login.size() % 400 == 0) write_direct("AUTHENTICATE +");
  sasl_nick_ = key;
  sasl_ = SaslState::sent;
}

void SessionLogic::on_sasl_result(int numeric, std::int64_t wall) {
  if (sasl_ != SaslState::started && sasl_ != SaslState::sent) return;
  if (numeric == 903) {
    sasl_ = SaslState::succeeded;
    diagnostics_.record("Angemeldet", "SASL-Anmeldung erfolgreich (903).", false);
    events_.system(kServerTab, "🔒 Über SASL als '" + nick_ + "' angemeldet.", wall);
  } else {
    sasl_ = SaslState::failed;
    diagnostics_.record("IRC", "SASL-Anmeldung fehlgeschlagen (" + std::to_string(numeric) + ").", true);
    events_.system(kServerTab,
                   "🔒 SASL-Anmeldung fehlgeschlagen; VelmoChat identifiziert sich stattdessen bei NickServ.", wall);
  }
  end_negotiation();
}

void SessionLogic::on_welcome(const IrcLine& line, std::int64_t wall) {
  diagnostics_.record("Angemeldet", "IRC-Anmeldung erfolgreich (001).", false);
  registered_ = true;
  if (!line.param(0).empty()) nick_ = line.param(0);
  events_.status(true, false, nick_, settings_.host_text);
  identify(true, wall);
  std::string_view list = settings_.channel_list;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string channel(trim_unicode(list.substr(0, comma)));
    if (!channel.empty()) {
      const auto key = settings_.channel_keys.find(ascii_lower(channel));
      if (key != settings_.channel_keys.end() && !key->second.empty())
        write_direct("JOIN " + channel + " " + key->second);
      else
        write_direct("JOIN " + channel);
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (!settings_.channel_list.empty())
    events_.system(kServerTab,
                   "✓ Willkommen! Angemeldet als '" + nick_ + "'. Betrete " + settings_.channel_list + "...", wall);
  else
    events_.system(kServerTab, "✓ Willkommen! Angemeldet als '" + nick_ + "'.", wall);
}

void SessionLogic::on_nick_in_use(const IrcLine& line, std::int64_t wall) {
  if (!registered_ && nick_.size() <= 29) {
    const std::string next = nick_ + "_";
    events_.system(kServerTab, "⚠️ Nickname bereits vergeben. Probiere '" + next + "'...", wall, "notice");
    if (push_protocol("NICK " + next)) nick_ = next;
    return;
  }
  events_.system(kServerTab, "⚠️ Nickname '" + std::string(line.param(1)) + "' ist bereits vergeben.", wall,
                 "notice");
}

void SessionLogic::on_pong(const IrcLine& line, std::int64_t wall) {
  static constexpr std::string_view kToken = "velmoirc_";
  const std::string_view token = line.last();
  if (!token.starts_with(kToken)) return;
  const std::string_view digits = token.substr(kToken.size());
  if (digits.empty()) return;
  // The token is our own send time, so one that is out of range or later than now
  // was never ours (or the clock stepped back): no round trip can be measured.
  std::int64_t sent = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return;
    const int digit = c - '0';
    if (sent > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return;
    sent = sent * 10 + digit;
  }
  if (sent > wall) return;
  events_.ping(wall - sent);
}

void SessionLogic::identify(bool reset, std::int64_t wall) {
  const std::string key = ascii_lower(nick_);
  const std::optional<std::string> password = passwords_.find(key);
  if (!password) return;
  // Logged in during registration already.
  if (sasl_ == SaslState::succeeded && sasl_nick_ == key) return;
  int& attempts = identify_attempts_[key];
  if (reset) attempts = 0;
  if (attempts >= 2) return;
  ++attempts;
  write_direct("PRIVMSG NickServ :IDENTIFY " + *password);
  events_.system(kServerTab, "🔒 Auto-Identify für Nick '" + nick_ + "' an NickServ gesendet.", wall);
}

void SessionLogic::on_ctcp_request(const IrcLine& line, std::string_view tab, std::string_view text,
                                   std::int64_t wall) {
  text.remove_prefix(1);
  if (text.ends_with('\x01')) text.remove_suffix(1);
  const std::size_t space = text.find(' ');
  const std::string command = [&] {
    std::string c(text.substr(0, space));
    for (char& ch : c)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return c;
  }();
  const std::string_view args = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  if (command == "ACTION") {
    stamped_message(line, tab, line.source_nick(), args, "action", wall);
    return;
  }
  if (command != "PING" && command != "TIME" && command != "VERSION") return;
  // Replies are rate limited twice, so a CTCP flood from many nicks cannot make
  // the client flood the server (and get it disconnected).
  const Instant now = now_;
  if (!protocol_.empty() || !reply_bucket_.has_token(now) || !send_bucket_.has_token(now)) return;
  reply_bucket_.try_take(now);
  send_bucket_.try_take(now);
  const std::string head = "NOTICE " + std::string(line.source_nick()) + " :\x01";
  if (command == "PING") {
    // The echo is cut so that the answer keeps its closing \x01 within one line.
    const std::size_t frame = head.size() + std::string_view("PING \x01").size();
    const std::size_t room = frame < kMaxWireLine ? kMaxWireLine - frame : 0;
    write_direct(head + "PING " + std::string(args.substr(0, utf8_boundary_at_or_before(args, room))) + "\x01");
  } else if (command == "TIME")
    write_direct(head + "TIME " + rfc2822_local(wall) + "\x01");
  else
    write_direct(head + "VERSION " + std::string(settings::kProductName) + " " + std::string(settings::kVersion) +
                 " - " + std::string(settings::kSiteName) + " Client\x01");
}

std::string rfc2822_local(std::int64_t millis) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  const long offset = local.tm_gmtoff / 60;
  const long magnitude = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday], local.tm_mday,
                kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

}  // namespace velmo::irc
