#include "irc/session_logic.hpp"

#include "irc/irc_config.hpp"
#include "irc/outbound_text.hpp"

namespace velmo::irc {

SessionLogic::SessionLogic(SessionSettings settings, const NickservPasswords& passwords,
                           connection::Diagnostics& diagnostics, EventEmitter& events, const Timing& timing,
                           Instant now)
    : settings_(std::move(settings)),
      passwords_(passwords),
      diagnostics_(diagnostics),
      events_(events),
      timing_(timing),
      nick_(settings_.nick),
      session_start_(now),
      last_receive_(now),
      now_(now),
      send_bucket_(4, timing.send_refill, now),
      reply_bucket_(1, timing.reply_refill, now) {
  parsed_.params.reserve(16);
}

std::vector<std::string> SessionLogic::registration_lines() {
  diagnostics_.record("IRC", "IRC-Anmeldung wird gesendet; warte auf Serverbestätigung (001).", false);
  const bool with_password = settings_.password && !settings_.password->empty();
  // Only the bare command words reach the protocol log, never the password.
  if (with_password) diagnostics_.log_line("Senden", "PASS");
  diagnostics_.log_line("Senden", "NICK");
  diagnostics_.log_line("Senden", "USER");
  std::vector<std::string> lines;
  if (with_password) lines.push_back("PASS " + *settings_.password);
  lines.push_back("CAP LS 302");
  lines.push_back("NICK " + nick_);
  lines.push_back("USER " + user_name_for(nick_) + " 0 * :VelmoChat Client");
  return lines;
}

void SessionLogic::start(Instant now) {
  session_start_ = now;
  last_receive_ = now;
}

bool SessionLogic::push_protocol(std::string line) {
  if (protocol_.size() >= kProtocolQueueCapacity) return false;
  protocol_.push_back(std::move(line));
  return true;
}

void SessionLogic::on_page_line(std::string line) {
  const std::string_view word = first_word(line);
  if (word.size() == 4 && ascii_lower(word) == "pong") {
    diagnostics_.log_line("Senden", line);
    outbox_.push_back({std::move(line), WriteKind::page_pong});
    return;
  }
  general_.push_back(std::move(line));
}

bool SessionLogic::send_tick_enabled() const { return !protocol_.empty() || (!general_.empty() && registered_); }

void SessionLogic::on_send_tick(Instant now) {
  if (!send_tick_enabled() || !send_bucket_.try_take(now)) return;
  std::deque<std::string>& queue = !protocol_.empty() ? protocol_ : general_;
  std::string line = std::move(queue.front());
  queue.pop_front();
  diagnostics_.log_line("Senden", line);
  outbox_.push_back({std::move(line), WriteKind::queued});
}

SessionLogic::Instant SessionLogic::deadline() const {
  return registered_ ? last_receive_ + timing_.inactivity_deadline : session_start_ + timing_.registration_deadline;
}

void SessionLogic::on_deadline(std::int64_t wall) {
  const char* text = registered_ ? "Zeitüberschreitung: keine Antwort vom Server."
                                 : "Zeitüberschreitung: der Server hat die Anmeldung nicht bestätigt.";
  diagnostics_.record("IRC", text, true);
  events_.system(kServerTab, text, wall);
  ended_ = true;
}

void SessionLogic::on_quit(std::string line) {
  general_.clear();
  protocol_.clear();
  outbox_.clear();
  outbox_.push_back({std::move(line), WriteKind::quit});
}

void SessionLogic::on_keepalive(Instant now, std::int64_t wall) {
  if (!registered_ || !send_bucket_.try_take(now)) return;
  write_direct("PING velmoirc_" + std::to_string(wall));
}

void SessionLogic::on_line(std::string_view raw, Instant now, std::int64_t wall) {
  last_receive_ = now;
  now_ = now;
  std::string_view text = raw;
  if (!is_valid_utf8(text)) {
    decoded_ = to_valid_utf8(text);
    text = decoded_;
  }
  diagnostics_.log_line("Empfangen", text);
  if (!parse_line(text, parsed_)) return;
  dispatch(parsed_, now, wall);
}

bool SessionLogic::is_own(std::string_view nick) const { return equals_ascii_nocase(nick, nick_); }

void SessionLogic::mark_changed(std::string_view channel) { changed_channels_.emplace(channel); }

void SessionLogic::dispatch(const IrcLine& line, Instant now, std::int64_t wall) {
  const std::string_view cmd = line.command;
  if (cmd == "PRIVMSG") return on_privmsg(line, wall);
  if (const int numeric = three_digit_code(cmd); numeric >= 0) return dispatch_numeric(line, numeric, wall);
  if (cmd == "NOTICE") return on_notice(line, wall);
  if (cmd == "JOIN") return on_join(line, wall);
  if (cmd == "PART") return on_part(line, wall);
  if (cmd == "QUIT") return on_quit_of(line, wall);
  if (cmd == "NICK") return on_nick(line, wall);
  if (cmd == "MODE") return on_mode(line, wall);
  if (cmd == "KICK") return on_kick(line, wall);
  if (cmd == "TOPIC") return on_topic(line, wall);
  if (cmd == "PING") return write_direct("PONG :" + std::string(line.last()));
  if (cmd == "PONG") return on_pong(line, wall);
  if (cmd == "CAP") return on_cap(line);
  if (cmd == "ERROR") {
    diagnostics_.record("IRC", "Server meldet ERROR. Weitere Hinweise im Server-Tab.", true);
    events_.system(kServerTab, "Server-Fehler: " + std::string(line.last()), wall);
  }
  (void)now;
}

void SessionLogic::dispatch_numeric(const IrcLine& line, int numeric, std::int64_t wall) {
  switch (numeric) {
    case 1:
      return on_welcome(line, wall);
    case 5:
      on_isupport(line);
      return show_numeric(line, numeric, wall);
    case 433:
      diagnostics_.record("IRC", "Nickname ist bereits belegt (433).", true);
      return on_nick_in_use(line, wall);
    case 353:
      return on_names_reply(line);
    case 366:
      return on_names_end(line);
    case 352:
      if (who_pending_.count(line.param(1)) == 0) return show_numeric(line, numeric, wall);
      return on_who_reply(line);
    case 315:
      if (who_pending_.count(line.param(1)) == 0) return show_numeric(line, numeric, wall);
      return on_who_end(line);
    case 332:
      return events_.topic(line.param(1), line.param(2));
    case 464:
      diagnostics_.record("IRC", "Server lehnt das Passwort ab (464). Benutzer und Passwort prüfen.", true);
      return show_numeric(line, numeric, wall);
    case 465:
      diagnostics_.record("IRC", "Server verweigert den Zugang (465).", true);
      return show_numeric(line, numeric, wall);
    default:
      return show_numeric(line, numeric, wall);
  }
}

void SessionLogic::show_numeric(const IrcLine& line, int numeric, std::int64_t wall) {
  std::string text;
  if (line.has_trailing) {
    text = line.last();
  } else {
    for (std::size_t i = 1; i < line.params.size(); ++i) {
      if (i > 1) text += ' ';
      text += line.params[i];
    }
  }
  if (text.empty()) return;
  const bool failure = numeric >= 400 && numeric < 600;
  events_.system(kServerTab, text, wall, failure ? "notice" : "system");
}

}  // namespace velmo::irc
