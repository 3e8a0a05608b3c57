#pragma once

#include "core/event_sink.hpp"
#include "core/json.hpp"
#include "history/history_store.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::irc {

using WallClock = std::chrono::system_clock;

// Milliseconds since 1970 from an RFC 3339 time ("2026-01-31T18:05:09.123Z");
// nothing for text that does not parse or lies before 1970.
std::optional<std::int64_t> parse_server_time(std::string_view text);

// Local "%H:%M" of a moment given in milliseconds since 1970.
std::string local_hour_minute(std::int64_t millis);

std::int64_t to_millis(WallClock::time_point when);

inline constexpr std::string_view kServerTab = "*server*";

// Builds the engine's event payloads, with fields in their documented order, and
// hands them to the sink; every chat line shown also goes to the history, when
// there is one. A replaced connection is silenced here, so nothing of it can reach
// the page once its replacement has started.
class EventEmitter {
 public:
  EventEmitter(EventSink& sink, std::uint64_t connection_id, const std::atomic<bool>& silenced,
               history::LineRecorder* history = nullptr)
      : sink_(sink), id_(connection_id), silenced_(silenced), history_(history) {}

  std::uint64_t connection_id() const { return id_; }

  // `playback`: a line the server or the bouncer plays back from before; the page
  // neither counts nor announces it.
  void message(std::string_view channel, std::optional<std::string_view> nick, std::string_view text,
               std::string_view type, std::int64_t now_millis, std::optional<std::int64_t> ts = std::nullopt,
               std::optional<std::string_view> msgid = std::nullopt, bool playback = false);
  // The listener's own line as it went out: the page shows it by itself, the
  // history keeps it here.
  void own_message(std::string_view target, std::string_view nick, std::string_view text, std::string_view type,
                   std::int64_t now_millis);
  // A line of the engine itself: no nick, type "system" unless told otherwise.
  void system(std::string_view channel, std::string_view text, std::int64_t now_millis,
              std::string_view type = "system") {
    message(channel, std::nullopt, text, type, now_millis);
  }
  // The first line of a connection attempt carries no nick field at all (not null).
  void announce(std::string_view channel, std::string_view text, std::int64_t now_millis);
  void status(bool connected, bool connecting, std::string_view nick, std::string_view host);
  void names(std::string_view channel, Json users);
  void topic(std::string_view channel, std::string_view topic);
  void joined(std::string_view channel);
  void parted(std::string_view channel);
  void ping(std::int64_t ping_ms);
  void ctcp_version(std::string_view nick, std::string_view version);

  // While one is alive, the lines shown go to the history together when the
  // last one ends: one hand-over per read from the server instead of one a line.
  class HistoryBatch {
   public:
    explicit HistoryBatch(EventEmitter& events) : events_(events) { ++events_.batch_depth_; }
    ~HistoryBatch() {
      if (--events_.batch_depth_ == 0) events_.hand_over();
    }
    HistoryBatch(const HistoryBatch&) = delete;
    HistoryBatch& operator=(const HistoryBatch&) = delete;

   private:
    EventEmitter& events_;
  };

  // The newest server time the history holds for a conversation.
  std::optional<std::int64_t> newest_kept_time(std::string_view conversation) const {
    return history_ ? history_->newest_server_time(conversation) : std::nullopt;
  }

 private:
  // The own join and part events share one payload: the channel first, then the id.
  void membership(const char* event, std::string_view channel);
  void emit(const char* event, Json payload) {
    if (!silenced_.load(std::memory_order_relaxed)) sink_.emit(event, std::move(payload));
  }

  void keep(const history::LineView& line);
  void hand_over();

  EventSink& sink_;
  std::uint64_t id_;
  const std::atomic<bool>& silenced_;
  history::LineRecorder* history_;
  int batch_depth_ = 0;
  history::LineBatch unsent_;
};

}  // namespace velmo::irc
