/*
 * Drives one IRC session without touching a socket: received lines, page input, clock readings and
 * write results come in, and take_batch hands out the bytes to send. Page lines and queued
 * protocol lines wait until a send tick moves them to the outbox, one line per token. next_wake
 * says when on_timer is due, and on_line parses a line and dispatches it to its handler. A missed
 * deadline, a failed write or a written QUIT sets ended_, after which the timers do nothing.
 */
#include "irc/session_logic.hpp"

#include "irc/irc_config.hpp"
#include "irc/outbound_text.hpp"

#include <algorithm>

namespace velmo::irc {

// nick_ is read from settings_ because the parameter has been moved from by then, so settings_
// must be declared before nick_. Sending may start at once, while the other ticks first wait one
// full interval.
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
      next_send_(now),
      next_member_(now + timing.member_tick),
      next_keepalive_(now + timing.keepalive_tick),
      next_who_(now + timing.who_tick),
      send_bucket_(4, timing.send_refill, now),
      reply_bucket_(1, timing.reply_refill, now) {
  // parse_line clears this vector for each line but keeps its capacity, so lines with up to 16
  // parameters need no new allocation.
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
  // PASS has to precede NICK and USER. CAP LS makes a server that supports capabilities hold the
  // registration open until end_negotiation sends CAP END.
  if (with_password) lines.push_back("PASS " + *settings_.password);
  lines.push_back("CAP LS 302");
  lines.push_back("NICK " + nick_);
  lines.push_back("USER " + user_name_for(nick_) + " 0 * :VelmoChat Client");
  return lines;
}

// Moves the deadlines and ticks to the real start, so time spent since construction does not count
// against the registration deadline.
void SessionLogic::start(Instant now) {
  session_start_ = now;
  last_receive_ = now;
  next_send_ = now;
  next_member_ = now + timing_.member_tick;
  next_keepalive_ = now + timing_.keepalive_tick;
  next_who_ = now + timing_.who_tick;
}

// Must cover each time on_timer acts on, or that work would be late. After the end it returns the
// largest instant, meaning no wake-up is wanted.
SessionLogic::Instant SessionLogic::next_wake() const {
  if (ended_) return Instant::max();
  Instant wake = std::min({deadline(), next_keepalive_, next_who_});
  if (send_tick_enabled()) wake = std::min(wake, next_send_);
  // The member tick has nothing to do while no list changed, so it wakes nobody.
  if (!changed_channels_.empty()) wake = std::min(wake, next_member_);
  for (const auto& [reference, batch] : batches_) wake = std::min(wake, batch.opened + timing_.batch_limit);
  return wake;
}

void SessionLogic::on_timer(Instant now, std::int64_t wall) {
  if (ended_) return;
  // Comes first and returns, so a session that has just timed out queues nothing more.
  if (now >= deadline()) return on_deadline(wall);
  close_expired_batches(now, wall);
  // Runs before the send tick because both draw on send_bucket_: with one token left, the
  // keepalive gets it.
  if (now >= next_keepalive_) {
    on_keepalive(now, wall);
    next_keepalive_ = now + timing_.keepalive_tick;
  }
  // Before the send tick, so the first WHO of a refresh leaves on this wake-up.
  if (now >= next_who_) {
    on_who_tick();
    next_who_ = now + timing_.who_tick;
  }
  if (now >= next_member_) {
    on_member_tick();
    next_member_ = next_member_tick_after(now);
  }
  if (send_tick_enabled() && now >= next_send_) {
    on_send_tick(now);
    next_send_ = now + timing_.send_tick;
  }
}

// Gives the first grid point strictly after `now`. With a tick of 100, next_member_ at 1000 and
// now at 1250, two ticks were missed and the result is 1300; now at exactly 1000 gives 1100.
SessionLogic::Instant SessionLogic::next_member_tick_after(Instant now) const {
  if (now < next_member_) return next_member_;
  const auto missed = (now - next_member_) / timing_.member_tick;
  return next_member_ + (missed + 1) * timing_.member_tick;
}

// A full queue drops the line and returns false. on_nick_in_use relies on this to change nick_
// only when the NICK command was queued.
bool SessionLogic::push_protocol(std::string line) {
  if (protocol_.size() >= kProtocolQueueCapacity) return false;
  protocol_.push_back(std::move(line));
  return true;
}

void SessionLogic::on_page_line(std::string line) {
  const std::string_view word = first_word(line);
  // A PONG from the page skips the queue and the token bucket, so chat lines cannot delay it.
  // `word` is a view into `line` and must not be used after the move.
  if (word.size() == 4 && ascii_lower(word) == "pong") {
    diagnostics_.log_line("Senden", line);
    outbox_.push_back({std::move(line), WriteKind::page_pong});
    return;
  }
  general_.push_back(std::move(line));
}

// Protocol lines may leave before the welcome, which a retry with another nick needs; page lines
// wait for it.
bool SessionLogic::send_tick_enabled() const { return !protocol_.empty() || (!general_.empty() && registered_); }

void SessionLogic::on_send_tick(Instant now) {
  // The order matters: with nothing to send, no token is spent.
  if (!send_tick_enabled() || !send_bucket_.try_take(now)) return;
  std::deque<std::string>& queue = !protocol_.empty() ? protocol_ : general_;
  std::string line = std::move(queue.front());
  queue.pop_front();
  diagnostics_.log_line("Senden", line);
  outbox_.push_back({std::move(line), WriteKind::queued});
}

// After registration each received line extends the deadline. Before it the limit is fixed, so a
// server that talks but never confirms still times out.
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

// Drops everything unsent so that QUIT is the next line out. The session ends only in on_written,
// when the batch holding it has been handled.
void SessionLogic::on_quit(std::string line) {
  general_.clear();
  protocol_.clear();
  outbox_.clear();
  outbox_.push_back({std::move(line), WriteKind::quit});
}

bool SessionLogic::take_batch(WriteBatch& batch) {
  batch.bytes.clear();
  batch.quit = batch.page_pong = false;
  if (outbox_.empty()) return false;
  // Stops after a QUIT, so no later line can follow it in the same batch.
  while (!outbox_.empty() && !batch.quit) {
    Outgoing next = std::move(outbox_.front());
    outbox_.pop_front();
    append_wire_line(batch.bytes, next.line);
    batch.quit = next.kind == WriteKind::quit;
    batch.page_pong |= next.kind == WriteKind::page_pong;
  }
  return true;
}

void SessionLogic::on_written(const WriteBatch& batch, std::string_view error, std::int64_t wall) {
  // Own messages are shown only after a successful write, and are read back from the sent bytes,
  // so the page sees the text as it was filtered and cut.
  if (error.empty()) {
    std::string_view bytes = batch.bytes;
    while (!bytes.empty()) {
      const std::size_t end = bytes.find('\n');
      const std::string_view line = bytes.substr(0, end);
      if (auto own = history::own_line_of(line)) events_.own_message(own->target, nick_, own->text, own->type, wall);
      bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
  }
  // Tested before the error, so a failed write of a QUIT ends the session without an error record.
  if (batch.quit) {
    ended_ = true;
    return;
  }
  if (error.empty()) return;
  if (batch.page_pong) diagnostics_.record("IRC", "Schreibfehler: " + std::string(error), true);
  ended_ = true;
}

// Without a token this ping is skipped until the next keepalive tick. The wall time in it lets
// on_pong compute the round trip: sent at 1000 and answered at 1080 gives 80.
void SessionLogic::on_keepalive(Instant now, std::int64_t wall) {
  if (!registered_ || !send_bucket_.try_take(now)) return;
  write_direct("PING velmoirc_" + std::to_string(wall));
}

void SessionLogic::on_line(std::string_view raw, Instant now, std::int64_t wall) {
  // Set before parsing, so even a line that cannot be parsed proves the connection alive.
  last_receive_ = now;
  now_ = now;
  wall_ = wall;
  std::string_view text = raw;
  if (!is_valid_utf8(text)) {
    // The repaired text is kept in a member because parsed_ holds views into it.
    decoded_ = to_valid_utf8(text);
    text = decoded_;
  }
  diagnostics_.log_line("Empfangen", text);
  if (!parse_line(text, parsed_)) return;
  dispatch(parsed_, now, wall);
}

bool SessionLogic::is_own(std::string_view nick) const { return equals_ascii_nocase(nick, nick_); }

void SessionLogic::mark_changed(std::string_view channel) {
  // A change after an idle spell waits for the next point of the member tick's
  // grid, as if the tick had kept running: batches keep their rhythm.
  if (changed_channels_.empty()) next_member_ = next_member_tick_after(now_);
  changed_channels_.emplace(channel);
}

void SessionLogic::dispatch(const IrcLine& line, Instant now, std::int64_t wall) {
  const std::string_view cmd = line.command;
  if (cmd == "PRIVMSG") return on_privmsg(line, wall);
  // A negative code means the command is no numeric, and the search by name goes on. Commands that
  // match nothing below are ignored.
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
  if (cmd == "AWAY") return on_away(line);
  if (cmd == "AUTHENTICATE") return on_authenticate(line);
  if (cmd == "CHGHOST") return on_chghost(line);
  if (cmd == "BATCH") return on_batch(line, wall);
  if (cmd == "FAIL" || cmd == "WARN" || cmd == "NOTE") return on_standard_reply(line, wall);
  if (cmd == "INVITE") return on_invite(line, wall);
  // ERROR is only reported; it does not set ended_.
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
      // A WHO reply goes to the member handling only while its channel is in who_pending_. Other
      // replies are shown as text in the server tab.
      if (who_pending_.count(line.param(1)) == 0) return show_numeric(line, numeric, wall);
      return on_who_reply(line);
    case 315:
      if (who_pending_.count(line.param(1)) == 0) return show_numeric(line, numeric, wall);
      return on_who_end(line);
    case 332:
      // Parameter 0 of a numeric is the recipient's nick, so the channel is 1 and the topic 2.
      return events_.topic(line.param(1), line.param(2));
    case 903:
    case 902:
    case 904:
    case 905:
    case 906:
      on_sasl_result(numeric, wall);
      return show_numeric(line, numeric, wall);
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
    // Starts at 1 to leave out the recipient: "004 me srv v1" shows "srv v1".
    for (std::size_t i = 1; i < line.params.size(); ++i) {
      if (i > 1) text += ' ';
      text += line.params[i];
    }
  }
  if (text.empty()) return;
  // Covers the 4xx and 5xx error replies; 904 lies outside and is shown as a system line.
  const bool failure = numeric >= 400 && numeric < 600;
  events_.system(kServerTab, text, wall, failure ? "notice" : "system");
}

}  // namespace velmo::irc
