#pragma once

#include "connection/certificate_record.hpp"
#include "core/event_sink.hpp"
#include "core/json.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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

class DebugQueue;

struct DebugTiming {
  // The writer flushes at least this often while records arrive, and whenever the queue is idle.
  std::chrono::milliseconds batch = std::chrono::milliseconds(250);
};

// The shared record of what the connection (and the toast worker) did: a ring of
// the last records, each also sent to the page as irc-diagnostic.
class Diagnostics {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using DataDir = std::function<std::filesystem::path()>;
  static constexpr std::size_t kRingSize = 500;

  // `data_dir` names the application data directory (the log and the trust store
  // live there); by default it is derived from the running process each time.
  explicit Diagnostics(EventSink& events, Clock clock = std::chrono::system_clock::now, DataDir data_dir = {},
                       DebugTiming timing = {});
  ~Diagnostics();

  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  // Any thread. Never waits for the disk.
  void record(std::string_view phase, std::string_view message, bool error);

  // A protocol line sent ("Senden") or received ("Empfangen"). Costs one flag check
  // while debug mode is off, because it runs for every line of the session.
  void log_line(std::string_view direction, std::string_view line);

  std::vector<DiagnosticRecord> records() const;
  bool debug_enabled() const { return debug_.load(); }

  std::filesystem::path data_dir() const { return data_dir_(); }
  std::filesystem::path log_path() const;

  // Debug mode on or off; each switch starts a new writer generation. Blocks while
  // the old writer drains; returns the error text when the log cannot be opened.
  std::optional<std::string> set_debug(bool enabled);
  // Empties the ring, deletes the log and its predecessor, and goes on logging into
  // a new file when debug mode was on.
  std::optional<std::string> clear();

  // Certificates offered to the user and not yet trusted, one per endpoint; a newer
  // offer replaces an older one. Offering also emits irc-certificate.
  void offer_certificate(const CertificateRecord& record);
  std::optional<CertificateRecord> pending_certificate(const std::string& endpoint) const;
  // Adds the offered fingerprint to the trust store, or removes an entry. Serialised
  // by their own lock, so recording never waits while the store file is written.
  std::optional<std::string> trust_certificate(const std::string& endpoint, const std::string& fingerprint);
  std::optional<std::string> forget_certificate(const std::string& endpoint);

 protected:
  // Switched by the debug log; read without the lock on the per-line fast path.
  std::atomic<bool> debug_{false};

 private:
  // Opens the log and starts a writer for the current generation (step shared by
  // switching on and clearing). Called with switch_mutex_ held.
  std::optional<std::string> start_writer();
  // Switches debug mode off for good (a new generation), takes the writer out
  // under the lock and lets it drain and end; optionally empties the ring too.
  // Returns whether debug mode was on. Called with switch_mutex_ held.
  bool stop_debug(bool clear_ring);

  EventSink& events_;
  Clock clock_;
  DataDir data_dir_;
  DebugTiming timing_;
  // Serialises switching and clearing; never taken by the recording path.
  std::mutex switch_mutex_;
  mutable std::mutex mutex_;
  std::deque<DiagnosticRecord> ring_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<DebugQueue> debug_queue_;
  std::thread writer_;
  mutable std::mutex certificate_mutex_;
  std::map<std::string, CertificateRecord> pending_;
};

// What the debug log may keep of a protocol line: the direction and the command
// word of the listed commands, never parameters, targets, texts or passwords.
// Nothing for any other command.
std::optional<std::string> masked_protocol_line(std::string_view direction, std::string_view line);

}  // namespace velmo::connection
