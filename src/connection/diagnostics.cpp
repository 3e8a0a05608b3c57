/*
 * Keeps recent diagnostic records in memory, sends each one to the event sink and, while debug
 * mode is on, hands them to a writer thread through a bounded queue. Two locks divide the work:
 * mutex_ is held for short moments around the ring, the generation and the queue and writer
 * handles, while switch_mutex_ spans a whole switch or clear. Where both are needed, switch_mutex_
 * comes first. Protocol lines enter the same path, but only in masked form.
 */
#include "connection/diagnostics.hpp"

#include "connection/debug_log.hpp"
#include "core/text.hpp"
#include "storage/data_dir.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace velmo::connection {

Json DiagnosticRecord::to_json() const {
  Json j;
  j["time"] = time;
  j["phase"] = phase;
  j["message"] = message;
  j["error"] = error;
  return j;
}

std::string rfc3339_millis(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
  // Rounds down to the whole second before 1970 too, so millis stays within 0 to 999: ms = -1
  // gives seconds = -1 and millis = 999, printed as 1969-12-31T23:59:59.999Z.
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  const int millis = static_cast<int>(ms - static_cast<long long>(seconds) * 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

Diagnostics::Diagnostics(EventSink& events, Clock clock, DataDir data_dir, DebugTiming timing)
    : events_(events), clock_(std::move(clock)), data_dir_(std::move(data_dir)), timing_(timing) {
  if (!data_dir_) data_dir_ = [] { return storage::app_data_dir(storage::PathEnvironment::current()); };
}

Diagnostics::~Diagnostics() {
  std::lock_guard switching(switch_mutex_);
  // Joins the writer before the members go: its error callback uses this object, and destroying a
  // joinable std::thread would end the process.
  stop_debug(false);
}

std::filesystem::path Diagnostics::log_path() const { return data_dir_() / "connection-debug.log"; }

void Diagnostics::record(std::string_view phase, std::string_view message, bool error) {
  DiagnosticRecord rec{rfc3339_millis(clock_()), to_valid_utf8(phase), to_valid_utf8(message), error};
  bool switched_off = false;
  {
    std::lock_guard lock(mutex_);
    if (ring_.size() == kRingSize) ring_.pop_front();
    ring_.push_back(rec);
    // Never waits: a writer that falls behind costs the debug mode, not the caller.
    if (debug_ && (!debug_queue_ || !debug_queue_->try_push(rec))) {
      // Only the flag changes here; queue and writer stay in place until the next stop_debug
      // closes and joins them.
      debug_ = false;
      switched_off = true;
    }
  }
  // Events go out after mutex_ is released, so a sink that calls back into records() does not
  // deadlock.
  if (switched_off) events_.emit("irc-debug-disabled", Json("Debugwarteschlange voll oder geschlossen."));
  events_.emit("irc-diagnostic", rec.to_json());
}

bool Diagnostics::stop_debug(bool clear_ring) {
  bool was_on = false;
  std::shared_ptr<DebugQueue> queue;
  std::thread writer;
  {
    std::lock_guard lock(mutex_);
    was_on = debug_;
    debug_ = false;
    // Makes a late error from the outgoing writer stale, so it neither changes debug_ nor emits an
    // event.
    ++generation_;
    if (clear_ring) ring_.clear();
    queue = std::move(debug_queue_);
    writer = std::move(writer_);
  }
  // Outside the lock: the writer may still be flushing and reports through it.
  if (queue) queue->close();
  if (writer.joinable()) writer.join();
  return was_on;
}

std::optional<std::string> Diagnostics::start_writer() {
  auto file = std::make_unique<DebugLogFile>();
  if (auto error = file->open(log_path())) return error;
  auto queue = std::make_shared<DebugQueue>(kDebugQueueSize);
  // Held until debug_ is true: a writer that fails at once waits for this lock in its error
  // callback, so its debug_ = false comes last and is not overwritten. stop_debug must have run
  // before, because assigning to a writer_ that is still joinable terminates the process.
  std::lock_guard lock(mutex_);
  const std::uint64_t generation = generation_;
  writer_ = std::thread([this, queue, file = std::move(file), generation, timing = timing_]() mutable {
    run_debug_writer(*queue, *file, timing, [this, generation](const std::string& error) {
      bool current = false;
      {
        std::lock_guard lock(mutex_);
        // A writer of an older session must not switch off a newer one.
        if (generation_ == generation) {
          current = true;
          debug_ = false;
        }
      }
      if (current) events_.emit("irc-debug-disabled", Json("Debugdatei nicht schreibbar: " + error));
    });
  });
  debug_queue_ = std::move(queue);
  debug_ = true;
  return std::nullopt;
}

std::optional<std::string> Diagnostics::set_debug(bool enabled) {
  {
    std::lock_guard switching(switch_mutex_);
    // Runs even when debug mode is already on, so enabling twice replaces the writer.
    stop_debug(false);
    if (enabled)
      if (auto error = start_writer()) return error;
  }
  // The first line of a new session's log.
  record("Diagnose", enabled ? "Debugmodus eingeschaltet." : "Debugmodus ausgeschaltet.", false);
  return std::nullopt;
}

std::optional<std::string> Diagnostics::clear() {
  std::lock_guard switching(switch_mutex_);
  const bool was_on = stop_debug(true);
  const auto log = log_path();
  for (const auto& file : {log, debug_predecessor_path(log)}) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    // A file that does not exist is no error for remove. A real failure returns here with the ring
    // already empty and debug mode off.
    if (ec) return ec.message();
  }
  if (was_on) return start_writer();
  return std::nullopt;
}

void Diagnostics::log_line(std::string_view direction, std::string_view line) {
  if (!debug_.load(std::memory_order_relaxed)) return;
  if (auto masked = masked_protocol_line(direction, line)) record("Protokoll", *masked, false);
}

// Drops an optional tag word and source word, then keeps only the command: "@a=1 :n!u@h PRIVMSG #c
// :hi" with direction "Empfangen" gives "Empfangen PRIVMSG (Inhalt ausgeblendet)". The list is
// matched case-sensitively, so "privmsg" gives nothing.
std::optional<std::string> masked_protocol_line(std::string_view direction, std::string_view line) {
  const auto drop_word = [&line] {
    const auto space = line.find(' ');
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  };
  if (line.starts_with('@')) drop_word();
  if (line.starts_with(':')) drop_word();
  const auto start = line.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return std::nullopt;
  line.remove_prefix(start);
  const std::string_view command = line.substr(0, line.find_first_of(" \t\r\n"));
  static constexpr std::string_view kLogged[] = {"CAP",  "WHO",   "PING",   "PONG",    "PASS",
                                                 "NICK", "USER",  "JOIN",   "PART",    "QUIT",
                                                 "MODE", "ERROR", "NOTICE", "PRIVMSG", "AUTHENTICATE"};
  const bool numeric = three_digit_code(command) >= 0;
  if (!numeric && std::find(std::begin(kLogged), std::end(kLogged), command) == std::end(kLogged)) return std::nullopt;
  return std::string(direction) + " " + std::string(command) + " (Inhalt ausgeblendet)";
}

std::vector<DiagnosticRecord> Diagnostics::records() const {
  std::lock_guard lock(mutex_);
  return {ring_.begin(), ring_.end()};
}

}  // namespace velmo::connection
