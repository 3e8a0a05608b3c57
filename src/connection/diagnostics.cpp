#include "connection/diagnostics.hpp"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <cstdio>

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
  const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  const int millis = static_cast<int>(ms - static_cast<long long>(seconds) * 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

Diagnostics::Diagnostics(EventSink& events, Clock clock) : events_(events), clock_(std::move(clock)) {}

void Diagnostics::record(std::string_view phase, std::string_view message, bool error) {
  DiagnosticRecord rec{rfc3339_millis(clock_()), to_valid_utf8(phase), to_valid_utf8(message), error};
  {
    std::lock_guard lock(mutex_);
    if (ring_.size() == kRingSize) ring_.pop_front();
    ring_.push_back(rec);
  }
  events_.emit("irc-diagnostic", rec.to_json());
}

void Diagnostics::log_line(std::string_view direction, std::string_view line) {
  if (!debug_.load(std::memory_order_relaxed)) return;
  if (auto masked = masked_protocol_line(direction, line)) record("Protokoll", *masked, false);
}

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
  static constexpr std::string_view kLogged[] = {"CAP",  "WHO",  "PING", "PONG", "PASS",   "NICK",    "USER",
                                                 "JOIN", "PART", "QUIT", "MODE", "ERROR", "NOTICE", "PRIVMSG",
                                                 "AUTHENTICATE"};
  const bool numeric = command.size() == 3 && std::isdigit(static_cast<unsigned char>(command[0])) &&
                       std::isdigit(static_cast<unsigned char>(command[1])) &&
                       std::isdigit(static_cast<unsigned char>(command[2]));
  if (!numeric && std::find(std::begin(kLogged), std::end(kLogged), command) == std::end(kLogged))
    return std::nullopt;
  return std::string(direction) + " " + std::string(command) + " (Inhalt ausgeblendet)";
}

std::vector<DiagnosticRecord> Diagnostics::records() const {
  std::lock_guard lock(mutex_);
  return {ring_.begin(), ring_.end()};
}

}  // namespace velmo::connection
