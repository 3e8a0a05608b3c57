#include "irc/events.hpp"

#include "core/json_writer.hpp"

#include <ctime>

namespace velmo::irc {
namespace {

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool read_digits(std::string_view& text, std::size_t count, int& out) {
  if (text.size() < count) return false;
  out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  text.remove_prefix(count);
  return true;
}

bool expect(std::string_view& text, char a, char b = '\0') {
  if (text.empty() || (text[0] != a && (b == '\0' || text[0] != b))) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<std::int64_t> parse_server_time(std::string_view text) {
  int year, month, day, hour, minute, second;
  if (!read_digits(text, 4, year) || !expect(text, '-') || !read_digits(text, 2, month) || !expect(text, '-') ||
      !read_digits(text, 2, day) || !expect(text, 'T', 't') || !read_digits(text, 2, hour) || !expect(text, ':') ||
      !read_digits(text, 2, minute) || !expect(text, ':') || !read_digits(text, 2, second))
    return std::nullopt;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap) || hour > 23 ||
      minute > 59 || second > 60)
    return std::nullopt;
  int millis = 0;
  if (!text.empty() && text[0] == '.') {
    text.remove_prefix(1);
    int digits = 0;
    while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
      if (digits < 3) millis = millis * 10 + (text[0] - '0');
      ++digits;
      text.remove_prefix(1);
    }
    if (digits == 0) return std::nullopt;
    for (int i = digits; i < 3; ++i) millis *= 10;
  }
  std::int64_t offset_minutes = 0;
  if (expect(text, 'Z', 'z')) {
  } else if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    const int sign = text[0] == '-' ? -1 : 1;
    text.remove_prefix(1);
    int oh, om;
    if (!read_digits(text, 2, oh) || !expect(text, ':') || !read_digits(text, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offset_minutes = sign * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  if (!text.empty()) return std::nullopt;
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset_minutes * 60;
  const std::int64_t result = seconds * 1000 + millis;
  if (result < 0) return std::nullopt;
  return result;
}

std::string local_hour_minute(std::int64_t millis) {
  // The local time zone lookup is costly; every line of one minute shares it.
  struct Cache {
    std::int64_t minute = INT64_MIN;
    char text[8] = {};
  };
  thread_local Cache cache;
  const std::int64_t minute = millis >= 0 ? millis / 60000 : (millis - 59999) / 60000;
  if (minute != cache.minute) {
    const std::time_t seconds = static_cast<std::time_t>(minute * 60);
    std::tm local{};
    localtime_r(&seconds, &local);
    std::snprintf(cache.text, sizeof cache.text, "%02d:%02d", local.tm_hour, local.tm_min);
    cache.minute = minute;
  }
  return std::string(cache.text, 5);
}

std::int64_t to_millis(WallClock::time_point when) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

void EventEmitter::message(std::string_view channel, std::optional<std::string_view> nick, std::string_view text,
                           std::string_view type, std::int64_t now_millis, std::optional<std::int64_t> ts,
                           std::optional<std::string_view> msgid, bool playback) {
  if (silenced_.load(std::memory_order_relaxed)) return;
  // The most frequent event, written straight to text: no tree is built.
  thread_local std::string payload;
  payload.clear();
  JsonWriter out(payload);
  out.begin_object().key("connection_id").number(static_cast<std::int64_t>(id_)).key("channel").string(channel);
  out.key("nick");
  if (nick)
    out.string(*nick);
  else
    out.null();
  out.key("text").string(text).key("time").string(local_hour_minute(ts ? *ts : now_millis)).key("type").string(type);
  if (ts) out.key("ts").number(*ts);
  if (msgid) out.key("msgid").string(*msgid);
  if (playback) out.key("playback").boolean(true);
  out.end_object();
  sink_.emit_json("irc-message", payload);
  if (history_ && history_->takes(channel))
    keep({channel, nick, text, type, ts ? *ts : now_millis, msgid, ts.has_value()});
}

void EventEmitter::own_message(std::string_view target, std::string_view nick, std::string_view text,
                               std::string_view type, std::int64_t now_millis) {
  if (silenced_.load(std::memory_order_relaxed) || !history_ || !history_->takes(target)) return;
  keep({target, nick, text, type, now_millis, std::nullopt, false});
}

void EventEmitter::keep(const history::LineView& line) {
  unsent_.add(line);
  if (batch_depth_ == 0) hand_over();
}

void EventEmitter::hand_over() {
  if (!unsent_.empty()) history_->record_all(unsent_);
}

void EventEmitter::announce(std::string_view channel, std::string_view text, std::int64_t now_millis) {
  Json payload = Json::object();
  payload["connection_id"] = id_;
  payload["channel"] = channel;
  payload["text"] = text;
  payload["time"] = local_hour_minute(now_millis);
  payload["type"] = "system";
  emit("irc-message", std::move(payload));
}

void EventEmitter::status(bool connected, bool connecting, std::string_view nick, std::string_view host) {
  Json payload = Json::object();
  payload["connection_id"] = id_;
  payload["connected"] = connected;
  payload["connecting"] = connecting;
  payload["nick"] = nick;
  payload["host"] = host;
  emit("irc-status", std::move(payload));
}

void EventEmitter::names(std::string_view channel, Json users) {
  Json payload = Json::object();
  payload["connection_id"] = id_;
  payload["channel"] = channel;
  payload["users"] = std::move(users);
  emit("irc-names", std::move(payload));
}

void EventEmitter::topic(std::string_view channel, std::string_view topic) {
  Json payload = Json::object();
  payload["connection_id"] = id_;
  payload["channel"] = channel;
  payload["topic"] = topic;
  emit("irc-topic", std::move(payload));
}

void EventEmitter::joined(std::string_view channel) { membership("irc-channel-joined", channel); }

void EventEmitter::parted(std::string_view channel) { membership("irc-channel-parted", channel); }

void EventEmitter::membership(const char* event, std::string_view channel) {
  Json payload = Json::object();
  payload["channel"] = channel;
  payload["connection_id"] = id_;
  emit(event, std::move(payload));
}

void EventEmitter::ping(std::int64_t ping_ms) {
  Json payload = Json::object();
  payload["connection_id"] = id_;
  payload["ping_ms"] = ping_ms;
  emit("irc-ping", std::move(payload));
}

void EventEmitter::ctcp_version(std::string_view nick, std::string_view version) {
  Json payload = Json::object();
  payload["nick"] = nick;
  payload["version"] = version;
  payload["connection_id"] = id_;
  emit("irc-ctcp-version", std::move(payload));
}

}  // namespace velmo::irc
