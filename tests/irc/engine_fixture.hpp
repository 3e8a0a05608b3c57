/*
 * Runs an application core inside the test process: commands go in through the app, and the events
 * it emits gather in a recording sink that the wait and count helpers search. A command's own
 * outcome comes back from a blocking call, while effects that follow later have to be awaited as
 * events. Payloads are compared by subset, so a test names just the members it cares about.
 */
#pragma once

#include "app/app.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/test_desktop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <iostream>
#include <string>

namespace velmo::test {

// A core with a recording sink, and helpers to call commands and wait for events.
struct Engine {
  // The order of these members matters: app is built from sink and the path of home, so both must
  // exist before it and outlive it.
  TempDir home;
  RecordingSink sink;
  app::App app{sink, private_desktop(home.path())};

  explicit Engine(const irc::Timing& timing = {}) { app.irc_state().set_timing(timing); }
  // A failed test shows what the engine emitted.
  ~Engine() {
    if (!::testing::Test::HasFailure()) return;
    for (const auto& [event, payload] : sink.events()) std::cerr << "  " << event << " " << dump_json(payload) << "\n";
  }

  Outcome call(const std::string& command, const Json& args = Json::object()) {
    std::promise<Outcome> done;
    auto result = done.get_future();
    // The callback refers to a promise on this stack frame, which is sound because get() below
    // holds the frame until the outcome is set. A command that never reports back would block here
    // without a time limit.
    app.invoke(command, args, [&done](Outcome o) { done.set_value(std::move(o)); });
    return result.get();
  }

  static Json config(std::uint16_t port, const std::string& nick, const std::string& channel = "",
                     const std::string& host = "127.0.0.1") {
    return Json{{"config", {{"host", host}, {"port", port}, {"nick", nick}, {"channel", channel}, {"use_ssl", false}}}};
  }

  // Waits for an event `name` whose payload contains every member of `want`.
  bool wait_event(const std::string& name, const Json& want,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return sink.wait_for(
        [&](const auto& events) {
          // A match anywhere in the given events counts, so one recorded before the wait began
          // also satisfies it.
          for (const auto& [event, payload] : events)
            if (event == name && matches(payload, want)) return true;
          return false;
        },
        limit);
  }
  bool wait_text(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return wait_event("irc-message", Json{{"text", text}}, limit);
  }
  int count_event(const std::string& name, const Json& want) {
    int n = 0;
    for (const auto& payload : sink.payloads(name))
      if (matches(payload, want)) ++n;
    return n;
  }
  bool wait_diagnostic(const std::string& message, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return wait_event("irc-diagnostic", Json{{"message", message}}, limit);
  }

  static bool matches(const Json& payload, const Json& want) {
    if (!payload.is_object()) return false;
    // The contains check makes a missing member a mismatch even when want asks for null. An empty
    // want matches any object.
    for (const auto& [key, value] : want.items())
      if (!payload.contains(key) || payload[key] != value) return false;
    return true;
  }
};

}  // namespace velmo::test
