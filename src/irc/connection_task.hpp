#pragma once

#include "connection/diagnostics.hpp"
#include "core/event_sink.hpp"
#include "irc/app_state.hpp"
#include "irc/irc_config.hpp"
#include "irc/timing.hpp"

#include <asio/awaitable.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace velmo::connection {
class ByteStream;
}

namespace velmo::irc {

class QuitSlot;
class SessionLogic;
struct SessionRun;

// One connection from start to end: connect phase, session, end of connection.
// It owns its socket, queues and timers and runs on its own strand.
class ConnectionTask : public std::enable_shared_from_this<ConnectionTask> {
 public:
  struct Inputs {
    IrcConfig config;  // host trimmed, nick sanitised
    std::uint64_t id = 0;
    std::shared_ptr<OutboundChannel> outbound;
    std::shared_ptr<QuitSlot> quit;
    Timing timing;
    history::LineRecorder* history = nullptr;
  };

  ConnectionTask(asio::strand<asio::io_context::executor_type> strand, Inputs inputs, AppState& app,
                 connection::Diagnostics& diagnostics, EventSink& events);

  void start();
  // Any thread: the task emits nothing more and stops at its next wait.
  void cancel();
  // Completes once the task has ended (cancelled or not).
  asio::awaitable<void> wait_end();
  // Any thread: the outbound channel or the quit slot got something; the session
  // takes it at once.
  void notify();

 private:
  asio::awaitable<void> run();
  asio::awaitable<std::string> watch_during_connect(std::deque<std::string>& kept);
  asio::awaitable<void> run_session(std::unique_ptr<connection::ByteStream> stream, std::deque<std::string> kept);
  void end_of_connection();

  // The session is these three, joined: socket in; the page's lines and the quit
  // slot in and socket out; and the one timer that wakes the logic when it asks.
  asio::awaitable<void> read_loop(SessionRun& s);
  asio::awaitable<void> write_loop(SessionRun& s);
  asio::awaitable<void> timer_loop(SessionRun& s);
  void take_inbox(SessionRun& s);
  std::optional<std::string> try_take_line();

  asio::strand<asio::io_context::executor_type> strand_;
  Inputs in_;
  AppState& app_;
  connection::Diagnostics& diagnostics_;
  EventSink& sink_;
  std::string host_text_;
  std::string last_nick_;
  std::atomic<bool> silenced_{false};
  asio::cancellation_signal cancel_signal_;
  // Never fires on its own: notify() cancels it to wake whoever waits for the
  // page's lines or the quit slot (the connect phase's watch, then the writer).
  asio::steady_timer wake_;
  asio::experimental::concurrent_channel<void(asio::error_code, int)> done_;
};

// connect_irc after decoding: replaces any running connection by a new one.
// Fails with the user's text for an unusable host or port.
asio::awaitable<std::optional<std::string>> connect_irc(asio::io_context& io, AppState& app,
                                                        connection::Diagnostics& diagnostics, EventSink& events,
                                                        IrcConfig config);

}  // namespace velmo::irc
