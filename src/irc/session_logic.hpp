#pragma once

#include "connection/diagnostics.hpp"
#include "irc/capabilities.hpp"
#include "irc/events.hpp"
#include "irc/line_codec.hpp"
#include "irc/nickserv_passwords.hpp"
#include "irc/timing.hpp"
#include "irc/token_bucket.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::irc {

// channel name as the server spelled it → nick → membership prefix ("" or one character)
using ChannelMembers = std::map<std::string, std::map<std::string, std::string>>;

// What the session needs of the connection settings, already cleaned up.
struct SessionSettings {
  std::string nick;                                 // sanitised
  std::string host_text;                            // "{host}:{port}"
  std::string channel_list;                         // trimmed `channel`
  std::map<std::string, std::string> channel_keys;  // lower-case channel → key
  std::optional<std::string> password;
};

// How a failed write of a line is reported.
enum class WriteKind {
  queued,     // from the queues, a PING, a direct reply: the session just ends
  page_pong,  // a PONG from the page: "Schreibfehler: {error}" first
  quit,       // the quit line: the failure is ignored, the session ends anyway
};

struct Outgoing {
  std::string line;
  WriteKind kind = WriteKind::queued;
};

// A run of outbox lines as they go on the wire together.
struct WriteBatch {
  std::string bytes;
  bool quit = false;       // ends with the quit line
  bool page_pong = false;  // holds a PONG from the page
};

// The IRC session as plain logic over plain data: registration, dispatch of every
// received line into state changes and events, the member lists, the queues, the
// buckets, the ticks and the deadlines. It never touches a socket, a lock or a
// clock of its own; the connection task feeds it lines and clock readings, writes
// out whatever it leaves in the outbox and wakes it at next_wake().
class SessionLogic {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  static constexpr std::size_t kProtocolQueueCapacity = 200;
  static constexpr std::size_t kGeneralQueueCapacity = 200;

  SessionLogic(SessionSettings settings, const NickservPasswords& passwords, connection::Diagnostics& diagnostics,
               EventEmitter& events, const Timing& timing, Instant now);

  // The registration lines, in order; their command words go to the protocol log.
  std::vector<std::string> registration_lines();
  // Registration lines are out: the deadlines and ticks count from now.
  void start(Instant now);

  // The earliest reading of the passed clock at which on_timer has work to do.
  Instant next_wake() const;
  // Does whatever is due at `now`: the deadline, the send queue, the batched
  // member lists, the keepalive PING and the WHO refresh.
  void on_timer(Instant now, std::int64_t wall_millis);

  // One received line (as read, LF included, any bytes).
  void on_line(std::string_view raw, Instant now, std::int64_t wall_millis);
  // One line from the page's outbound channel.
  void on_page_line(std::string line);
  bool send_tick_enabled() const;

  // The single steps on_timer takes when their time has come; tests call them
  // directly to look at one step at a time.
  void on_send_tick(Instant now);
  void on_member_tick();
  void on_keepalive(Instant now, std::int64_t wall_millis);
  void on_who_tick();
  Instant deadline() const;
  // The deadline passed: reports the time-out and ends the session.
  void on_deadline(std::int64_t wall_millis);
  // The quit line replaces everything still waiting.
  void on_quit(std::string line);

  // Moves the outbox, up to and including a quit line, into one batch for the wire;
  // false when the outbox is empty.
  bool take_batch(WriteBatch& batch);
  // The batch taken last went out at `wall_millis`, or failed with `error` (empty
  // on success). The session ends after the quit line, written or not, and on any
  // failed write. The listener's own chat lines in it go to the history.
  void on_written(const WriteBatch& batch, std::string_view error, std::int64_t wall_millis);

  bool push_protocol(std::string line);
  bool general_queue_full() const { return general_.size() >= kGeneralQueueCapacity; }
  std::size_t protocol_queue_size() const { return protocol_.size(); }

  std::deque<Outgoing>& outbox() { return outbox_; }
  bool ended() const { return ended_; }
  bool registered() const { return registered_; }
  const std::string& nick() const { return nick_; }
  const std::string& host_text() const { return settings_.host_text; }
  const ChannelMembers& members() const { return members_; }
  const std::set<std::string>& away() const { return away_; }                 // lower-case nicks
  const std::map<std::string, std::string>& hosts() const { return hosts_; }  // lower-case nick → host
  const CapabilityNegotiation& capabilities() const { return caps_; }

 private:
  void dispatch(const IrcLine& line, Instant now, std::int64_t wall);
  void dispatch_numeric(const IrcLine& line, int numeric, std::int64_t wall);
  void show_numeric(const IrcLine& line, int numeric, std::int64_t wall);

  // Registration and upkeep.
  void on_cap(const IrcLine& line);
  void end_negotiation();
  void on_authenticate(const IrcLine& line);
  void on_sasl_result(int numeric, std::int64_t wall);
  void on_welcome(const IrcLine& line, std::int64_t wall);
  void on_nick_in_use(const IrcLine& line, std::int64_t wall);
  void on_pong(const IrcLine& line, std::int64_t wall);
  void identify(bool reset, std::int64_t wall);
  void on_ctcp_request(const IrcLine& line, std::string_view tab, std::string_view text, std::int64_t wall);

  // Chat and membership.
  void on_privmsg(const IrcLine& line, std::int64_t wall);
  // A chat line with the server's time and message id when the line carries them.
  void stamped_message(const IrcLine& line, std::string_view tab, std::string_view nick, std::string_view text,
                       std::string_view type, std::int64_t wall);
  void on_notice(const IrcLine& line, std::int64_t wall);
  void on_join(const IrcLine& line, std::int64_t wall);
  void on_part(const IrcLine& line, std::int64_t wall);
  void on_quit_of(const IrcLine& line, std::int64_t wall);
  void on_nick(const IrcLine& line, std::int64_t wall);
  void on_kick(const IrcLine& line, std::int64_t wall);
  void on_mode(const IrcLine& line, std::int64_t wall);
  void on_topic(const IrcLine& line, std::int64_t wall);
  void on_standard_reply(const IrcLine& line, std::int64_t wall);
  void on_invite(const IrcLine& line, std::int64_t wall);
  void on_isupport(const IrcLine& line);
  void on_names_reply(const IrcLine& line);
  void on_names_end(const IrcLine& line);
  void on_who_reply(const IrcLine& line);
  void on_who_end(const IrcLine& line);
  void on_away(const IrcLine& line);
  void on_chghost(const IrcLine& line);
  // Batches: which open batch holds lines played back from before.
  void on_batch(const IrcLine& line, std::int64_t wall);
  bool played_back(const IrcLine& line);
  // Asks the server for what was said in `channel` since the newest line kept.
  void ask_for_history(std::string_view channel);
  // Every channel that lists `nick` sends its list anew at the next member tick.
  void mark_channels_of(std::string_view nick);

  // The member tick's next grid point: next_member_ while still ahead of `now`, else the first one after it.
  Instant next_member_tick_after(Instant now) const;
  void write_direct(std::string line) { outbox_.push_back({std::move(line), WriteKind::queued}); }
  void mark_changed(std::string_view channel);
  bool is_own(std::string_view nick) const;
  // Rank of a prefix character: 0 for none, higher for higher-ranking prefixes.
  int prefix_rank(std::string_view prefix) const;
  void forget_nicks_not_in_channels();
  void forget_if_gone(std::string_view nick);

  SessionSettings settings_;
  const NickservPasswords& passwords_;
  connection::Diagnostics& diagnostics_;
  EventEmitter& events_;
  const Timing& timing_;

  std::string nick_;
  bool registered_ = false;
  bool ended_ = false;
  CapabilityNegotiation caps_;
  bool negotiation_ended_ = false;
  enum class SaslState { none, started, sent, succeeded, failed };
  SaslState sasl_ = SaslState::none;
  std::string sasl_nick_;  // lower-case, the nick the login was sent for
  Instant session_start_;
  Instant last_receive_;
  Instant now_;            // the clock reading of the line being dispatched
  std::int64_t wall_ = 0;  // and the wall clock's
  Instant next_send_;
  Instant next_member_;  // on a fixed grid from the start, so batches keep their rhythm
  Instant next_keepalive_;
  Instant next_who_;
  std::map<std::string, int> identify_attempts_;

  std::deque<std::string> general_;
  std::deque<std::string> protocol_;
  std::deque<Outgoing> outbox_;
  TokenBucket send_bucket_;
  TokenBucket reply_bucket_;

  std::string prefix_modes_ = "qaohv";
  std::string prefix_chars_ = "~&@%+";
  std::string list_modes_ = "beI";
  std::string param_modes_ = "k";
  std::string set_param_modes_ = "l";
  std::string flag_modes_ = "imnpst";

  ChannelMembers members_;
  std::set<std::string> away_;
  std::map<std::string, std::string> hosts_;
  std::set<std::string, std::less<>> changed_channels_;  // their lists go out at the next member tick

  std::set<std::string, std::less<>> names_in_progress_;
  std::set<std::string, std::less<>> who_pending_;
  static constexpr std::size_t kMaxOpenBatches = 64;
  // A batch that never ends is taken as ended after this many lines (or after
  // the timing's batch limit): its summary is shown and later lines stand alone.
  static constexpr std::size_t kMaxBatchLines = 100'000;
  struct OpenBatch {
    enum class Kind { other, playback, netsplit, netjoin } kind = Kind::other;
    std::string servers;                      // of a netsplit or netjoin
    std::map<std::string, std::size_t> left;  // channel → members who left or came back in it
    Instant opened;
    std::size_t lines = 0;
  };
  std::map<std::string, OpenBatch, std::less<>> batches_;  // by reference
  // Ends a batch: a netsplit or netjoin shows its summary.
  void close_batch(std::map<std::string, OpenBatch, std::less<>>::iterator batch, std::int64_t wall);
  void close_expired_batches(Instant now, std::int64_t wall);
  // The open batch a line belongs to, if any; and that batch when it is a
  // netsplit or netjoin.
  OpenBatch* batch_of(const IrcLine& line);
  OpenBatch* split_batch_of(const IrcLine& line);
  std::size_t history_limit_ = 100;  // lines asked of the server's history at a time
  bool who_changed_ = false;

  IrcLine parsed_;
  std::string decoded_;
};

// "Sun, 13 Dec 2026 03:30:00 +0100" in the local time zone, always in English.
std::string rfc2822_local(std::int64_t millis);

}  // namespace velmo::irc
