#pragma once

#include "core/event_sink.hpp"
#include "core/json.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::connection {

// One step of a connection attempt (or another background event) as the user sees it.
struct DiagnosticRecord {
  std::string time;  // UTC, RFC 3339 with milliseconds and "Z"
  std::string phase;
  std::string message;
  bool error = false;

  Json to_json() const;
  bool operator==(const DiagnosticRecord&) const = default;
};

// "2026-01-31T18:05:09.123Z"
std::string rfc3339_millis(std::chrono::system_clock::time_point when);

// The shared record of what the connection (and the toast worker) did: a ring of
// the last records, each also sent to the page as irc-diagnostic.
class Diagnostics {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  static constexpr std::size_t kRingSize = 500;

  explicit Diagnostics(EventSink& events, Clock clock = std::chrono::system_clock::now);

  // Any thread. Never waits for the disk.
  void record(std::string_view phase, std::string_view message, bool error);

  // A protocol line sent ("Senden") or received ("Empfangen"). Costs one flag check
  // while debug mode is off, because it runs for every line of the session.
  void log_line(std::string_view direction, std::string_view line);

  std::vector<DiagnosticRecord> records() const;

 protected:
  // Switched by the debug log; read without the lock on the per-line fast path.
  std::atomic<bool> debug_{false};

 private:
  EventSink& events_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::deque<DiagnosticRecord> ring_;
};

// What the debug log may keep of a protocol line: the direction and the command
// word of the listed commands, never parameters, targets, texts or passwords.
// Nothing for any other command.
std::optional<std::string> masked_protocol_line(std::string_view direction, std::string_view line);

}  // namespace velmo::connection
