#pragma once

#include "connection/diagnostics.hpp"
#include "irc/session_logic.hpp"
#include "support/recording_sink.hpp"

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velmo::test {

// The session logic without any socket: lines go in, outbox lines and events come out.
struct SessionHarness {
  using Instant = irc::SessionLogic::Instant;
  static constexpr std::int64_t kWall = 1'800'000'000'000;

  static irc::SessionSettings settings(const std::string& nick = "me", const std::string& channels = "") {
    irc::SessionSettings s;
    s.nick = nick;
    s.host_text = "irc.example:6697";
    s.channel_list = channels;
    return s;
  }

  explicit SessionHarness(irc::SessionSettings s = settings())
      : logic(std::move(s), passwords, diagnostics, events, timing, t0) {
    logic.start(t0);
  }

  void feed(const std::string& line, Instant at = {}) {
    logic.on_line(line + "\r\n", at == Instant{} ? now : at, kWall);
  }
  // Registers; the welcome's own lines are left out of messages() and texts().
  void welcome() {
    feed(":irc.example 001 me :Welcome");
    sink_clear_outbox();
    skipped_ = sink.payloads("irc-message").size();
  }
  void sink_clear_outbox() { logic.outbox().clear(); }

  // Lines the logic wants written now, in order; the outbox is emptied.
  std::vector<std::string> drain() {
    std::vector<std::string> lines;
    for (auto& out : logic.outbox()) lines.push_back(out.line);
    logic.outbox().clear();
    return lines;
  }
  std::vector<Json> messages() const {
    auto all = sink.payloads("irc-message");
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(skipped_));
    return all;
  }
  std::vector<std::string> texts(const std::string& channel = "") const {
    std::vector<std::string> out;
    for (const auto& m : messages())
      if (channel.empty() || m["channel"] == channel) out.push_back(m["text"].get<std::string>());
    return out;
  }
  // Each calls `look` with a copy of the session's own state, so a test may index it freely.
  template <class F>
  decltype(auto) with_members(F&& look) const {
    irc::ChannelMembers copy = logic.members();
    return look(copy);
  }
  template <class F>
  decltype(auto) with_hosts(F&& look) const {
    std::map<std::string, std::string> copy = logic.hosts();
    return look(copy);
  }
  template <class F>
  decltype(auto) with_away(F&& look) const {
    std::set<std::string> copy = logic.away();
    return look(copy);
  }

  // Moves the passed clock on by `step` and lets the logic do whatever came due.
  void advance(std::chrono::milliseconds step) {
    now += step;
    logic.on_timer(now, kWall);
  }

  std::vector<std::string> diagnostic_texts() const {
    std::vector<std::string> out;
    for (const auto& d : sink.payloads("irc-diagnostic")) out.push_back(d["message"].get<std::string>());
    return out;
  }

  RecordingSink sink;
  connection::Diagnostics diagnostics{sink};
  irc::NickservPasswords passwords;
  std::atomic<bool> silenced{false};
  irc::EventEmitter events{sink, 7, silenced};
  irc::Timing timing;
  Instant t0 = Instant{} + std::chrono::hours(1);
  Instant now = t0;
  irc::SessionLogic logic;
  std::size_t skipped_ = 0;
};

}  // namespace velmo::test
