// velmo-core-cli: the core without a window, for tests, benchmarks and
// troubleshooting. One JSON object per line on standard input:
//   {"id": 1, "cmd": "connect_irc", "args": {"config": {...}}}
// and on standard output, one object per line, in the order they happen:
//   {"id": 1, "ok": <result>} or {"id": 1, "err": "<text>"} for each command,
//   {"event": "<name>", "payload": <payload>} for each event.
// End of input disconnects and ends the process.

#include "app/app.hpp"
#include "core/event_buffer.hpp"
#include "core/strict_json.hpp"
#include "irc/quit_slot.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Commands that only exist with the program window.
constexpr std::string_view kWindowCommands[] = {"app_ready", "flash_window", "set_window_fullscreen",
                                                "set_window_colors", "set_ui_zoom"};

bool is_window_command(std::string_view name) {
  for (const auto window_only : kWindowCommands)
    if (name == window_only) return true;
  return false;
}

// Standard output, fed from the event buffer by a thread of its own: events and
// answers leave in the order they happened, each as one line. While output
// blocks (a reader that does not keep up), the buffer fills and the connection
// stops reading from its server.
class Output {
 public:
  velmo::EventSink& events() { return events_; }
  void line(const velmo::Json& value) { events_.push_line(velmo::dump_json(value)); }

 private:
  static void write(const velmo::EventBuffer::Batch& batch) {
    std::string out;
    for (const auto& record : batch.records) {
      if (record.is_event) {
        out += "{\"event\":";
        out += record.event_json;
        out += ",\"payload\":";
        out += record.payload;
        out += '}';
      } else {
        out += record.payload;
      }
      out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }

  velmo::EventBuffer events_;
  velmo::EventReader writer_{events_, write};
};

// Counts commands that have not answered yet.
class Pending {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    {
      std::lock_guard lock(mutex_);
      --count_;
    }
    changed_.notify_all();
  }
  void wait_all(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

velmo::Json answer(const velmo::Json& id, const velmo::Outcome& outcome) {
  velmo::Json line = velmo::Json::object();
  line["id"] = id;
  if (outcome.failed())
    line["err"] = outcome.error();
  else
    line["ok"] = outcome.value();
  return line;
}

}  // namespace

int main() {
  Output out;
  velmo::app::App app(out.events(), velmo::app::Desktop::real());
  Pending pending;

  std::string text;
  while (std::getline(std::cin, text)) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::string error;
    const auto request = velmo::parse_json_strict(text, &error);
    if (!request || !request->is_object()) {
      out.line(answer(nullptr, velmo::Outcome::fail("Ungültige Eingabe: " +
                                                    (error.empty() ? "ein JSON-Objekt wird erwartet" : error))));
      continue;
    }
    const velmo::Json id = request->contains("id") ? (*request)["id"] : velmo::Json(nullptr);
    const auto cmd = request->find("cmd");
    if (cmd == request->end() || !cmd->is_string()) {
      out.line(answer(id, velmo::Outcome::fail("Ungültige Eingabe: cmd fehlt")));
      continue;
    }
    const std::string name = cmd->get<std::string>();
    if (!app.commands().contains(name) && is_window_command(name)) {
      out.line(answer(id, velmo::Outcome::fail("Kein Fenster: " + name + " gibt es nur im Programmfenster.")));
      continue;
    }
    const velmo::Json args = request->contains("args") ? (*request)["args"] : velmo::Json::object();
    pending.add();
    app.invoke(name, args, [&out, &pending, id](velmo::Outcome outcome) {
      out.line(answer(id, outcome));
      pending.done();
    });
  }

  // End of input: let running commands answer, then end the connection the way
  // the window does, and give the session a moment to send its QUIT.
  pending.wait_all(10s);
  if (app.irc_state().offer_quit(std::string(velmo::irc::kDefaultQuitLine))) {
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (app.irc_state().connection() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  }
  return 0;
}
