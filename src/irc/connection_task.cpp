#include "irc/connection_task.hpp"

#include "connection/transport.hpp"
#include "irc/events.hpp"
#include "irc/line_codec.hpp"
#include "irc/outbound_text.hpp"
#include "irc/quit_slot.hpp"
#include "irc/session_logic.hpp"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/co_spawn.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <array>

namespace velmo::irc {

using namespace asio::experimental::awaitable_operators;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr auto kUse = asio::experimental::as_tuple(asio::use_awaitable);
constexpr const char* kAborted = "Verbindungsaufbau abgebrochen.";

std::int64_t wall_now() { return to_millis(WallClock::now()); }

}  // namespace

// What the session's three loops share. They all run on the task's strand, so none
// of this needs a lock.
struct SessionRun {
  SessionRun(const asio::any_io_executor& ex, SessionLogic& logic, EventEmitter& events, connection::ByteStream& stream,
             asio::steady_timer& writer_wake)
      : logic(logic), events(events), stream(stream), timer(ex), writer_wake(writer_wake), reader_wake(ex) {}

  SessionLogic& logic;
  EventEmitter& events;
  connection::ByteStream& stream;
  asio::steady_timer timer;         // the session's one clock: armed at the logic's next wake-up
  asio::steady_timer& writer_wake;  // the task's wake-up: never fires on its own, cancel() wakes its waiter
  asio::steady_timer reader_wake;
  bool writing = false;      // a batch is on its way out
  bool inbox_waits = false;  // the page's lines wait for room in the logic's general queue
  bool quit_taken = false;   // the quit line replaced everything; the page's lines stay where they are

  // After the logic took input: wakes whoever now has work, and re-arms the timer.
  void wake() {
    if (!logic.outbox().empty() || (inbox_waits && !logic.general_queue_full())) writer_wake.cancel();
    rearm_timer();
  }
  // Wakes the timer loop when the logic wants to be woken earlier than it is armed for.
  void rearm_timer() {
    if (logic.next_wake() < timer.expiry()) timer.cancel();
  }
};

namespace {

// Whether the session around this loop has been called off: another source ended
// it, or the task was cancelled. A wake-up and a cancellation both end a timer's
// wait the same way, so only this tells them apart.
asio::awaitable<bool> called_off() {
  const auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

// Returns false when the session was called off meanwhile: the loop must end
// without acting once more.
asio::awaitable<bool> wait_for_wake(asio::steady_timer& timer) {
  timer.expires_at(SteadyClock::time_point::max());
  co_await timer.async_wait(kUse);
  const bool over = co_await called_off();
  co_return !over;
}

asio::awaitable<bool> sleep_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(kUse);
  const bool over = co_await called_off();
  co_return !over;
}

}  // namespace

ConnectionTask::ConnectionTask(asio::strand<asio::io_context::executor_type> strand, Inputs inputs, AppState& app,
                               connection::Diagnostics& diagnostics, EventSink& events)
    : strand_(strand),
      in_(std::move(inputs)),
      app_(app),
      diagnostics_(diagnostics),
      sink_(events),
      host_text_(in_.config.host + ":" + std::to_string(in_.config.port)),
      last_nick_(in_.config.nick),
      wake_(strand),
      done_(strand, 1) {}

void ConnectionTask::start() {
  auto self = shared_from_this();
  asio::co_spawn(strand_, run(), asio::bind_cancellation_slot(cancel_signal_.slot(), [self](std::exception_ptr) {
                   self->done_.try_send(asio::error_code{}, 0);
                 }));
}

void ConnectionTask::cancel() {
  silenced_.store(true);
  asio::post(strand_, [self = shared_from_this()] { self->cancel_signal_.emit(asio::cancellation_type::terminal); });
}

asio::awaitable<void> ConnectionTask::wait_end() { co_await done_.async_receive(kUse); }

asio::awaitable<void> ConnectionTask::run() {
  EventEmitter events(sink_, in_.id, silenced_, in_.history);
  try {
    const std::string& nick = in_.config.nick;
    events.status(false, true, nick, host_text_);
    events.announce(
        kServerTab,
        "Verbinde mit " + host_text_ + " als '" + nick + "' (SSL: " + (in_.config.use_ssl ? "true" : "false") + ")...",
        wall_now());
    const connection::ConnectLimits limits{in_.timing.resolve_limit, in_.timing.tcp_attempt_limit,
                                           in_.timing.tls_handshake_limit};
    std::deque<std::string> kept;
    auto outcome =
        co_await (connection::open_stream(in_.config.host, in_.config.port, in_.config.use_ssl, limits, diagnostics_) ||
                  watch_during_connect(kept));
    // The operator flattens the step's own variant: stream, step error, abort text.
    std::string failure;
    std::unique_ptr<connection::ByteStream> stream;
    if (outcome.index() == 0)
      stream = std::get<0>(std::move(outcome));
    else if (outcome.index() == 1)
      failure = std::get<1>(std::move(outcome));
    else
      failure = std::get<2>(std::move(outcome));
    if (silenced_) co_return;
    if (!stream) {
      diagnostics_.record("Fehler", failure, true);
      events.system(kServerTab, "❌ " + failure, wall_now());
    } else {
      co_await run_session(std::move(stream), std::move(kept));
    }
  } catch (const std::exception& e) {
    // Cancellation surfaces as an exception at the next wait; a replaced task ends silently.
    if (silenced_) co_return;
    diagnostics_.record("IRC", std::string("Interner Fehler: ") + e.what(), true);
  }
  if (!silenced_) end_of_connection();
}

asio::awaitable<std::string> ConnectionTask::watch_during_connect(std::deque<std::string>& kept) {
  // Lines are only ever taken with try_receive: a receive on the channel that is
  // cancelled leaves it unbuffered in this asio, and its senders would then wait
  // for every single line to be taken.
  while (!in_.quit->pending()) {
    while (kept.size() < kOutboundCapacity) {
      auto line = try_take_line();
      if (!line) break;
      kept.push_back(std::move(*line));
    }
    const bool going_on = co_await wait_for_wake(wake_);
    if (!going_on) break;
  }
  co_return kAborted;
}

std::optional<std::string> ConnectionTask::try_take_line() {
  std::optional<std::string> line;
  in_.outbound->try_receive([&](asio::error_code error, std::string received) {
    if (!error) line = std::move(received);
  });
  return line;
}

asio::awaitable<void> ConnectionTask::run_session(std::unique_ptr<connection::ByteStream> stream,
                                                  std::deque<std::string> kept) {
  EventEmitter events(sink_, in_.id, silenced_, in_.history);
  SessionSettings settings;
  settings.nick = in_.config.nick;
  settings.host_text = host_text_;
  settings.channel_list = trim_unicode(in_.config.channel);
  for (const auto& [channel, key] : in_.config.channel_keys) settings.channel_keys[ascii_lower(channel)] = key;
  settings.password = in_.config.password;
  SessionLogic logic(std::move(settings), app_.nickserv, diagnostics_, events, in_.timing, SteadyClock::now());

  std::string registration;
  for (const auto& line : logic.registration_lines()) append_wire_line(registration, line);
  auto written = co_await (stream->write_all(asio::buffer(registration)) || sleep_for(in_.timing.write_limit));
  asio::error_code error = written.index() == 0 ? std::get<0>(written) : asio::error::timed_out;
  if (error) {
    const std::string text = written.index() == 1 ? "IRC write timed out" : error.message();
    diagnostics_.record("IRC", "IRC-Anmeldung konnte nicht gesendet werden: " + text, true);
    stream->close();
    co_return;
  }
  logic.start(SteadyClock::now());
  for (auto& line : kept) logic.on_page_line(std::move(line));

  SessionRun s(strand_, logic, events, *stream, wake_);
  co_await (read_loop(s) || write_loop(s) || timer_loop(s));
  last_nick_ = logic.nick();
  stream->close();
}

asio::awaitable<void> ConnectionTask::read_loop(SessionRun& s) {
  std::array<char, 65536> buffer;
  LineSplitter splitter;
  while (true) {
    // Replies written directly (PONG, CTCP) are out before more is read, so a
    // server that floods without reading cannot pile them up in memory.
    while (s.writing || !s.logic.outbox().empty()) {
      const bool going_on = co_await wait_for_wake(s.reader_wake);
      if (!going_on) co_return;
    }
    auto [error, n] = co_await s.stream.read_some(asio::buffer(buffer));
    if (error == asio::error::operation_aborted) co_return;  // another source ended the session
    if (error == asio::error::eof) {
      diagnostics_.record("IRC", "Server hat die Verbindung geschlossen.", true);
      co_return;
    }
    if (error) {
      diagnostics_.record("IRC", "Lesefehler: " + error.message(), true);
      co_return;
    }
    const auto now = SteadyClock::now();
    const std::int64_t wall = wall_now();
    bool fits;
    {
      // What one read brought reaches the page in one piece, and the history too.
      EventSink::Burst burst(sink_);
      EventEmitter::HistoryBatch kept(s.events);
      fits = splitter.feed(std::string_view(buffer.data(), n),
                           [&](std::string_view line) { s.logic.on_line(line, now, wall); });
    }
    s.wake();
    if (!fits) {
      diagnostics_.record("IRC", "Lesefehler: IRC line exceeds byte limit", true);
      co_return;
    }
  }
}

// Takes what the page handed in since the last look: the quit line first, since
// it replaces everything still waiting, then the page's lines while the logic's
// general queue has room. A full queue leaves them in the channel, whose senders
// then wait.
void ConnectionTask::take_inbox(SessionRun& s) {
  if (s.quit_taken) return;
  if (in_.quit->pending()) {
    s.quit_taken = true;
    s.inbox_waits = false;
    s.logic.on_quit(in_.quit->take());
    return;
  }
  while (!s.logic.general_queue_full()) {
    auto line = try_take_line();
    if (!line) break;
    s.logic.on_page_line(std::move(*line));
  }
  s.inbox_waits = s.logic.general_queue_full();
}

void ConnectionTask::notify() {
  asio::post(strand_, [self = shared_from_this()] { self->wake_.cancel(); });
}

asio::awaitable<void> ConnectionTask::write_loop(SessionRun& s) {
  WriteBatch batch;
  while (true) {
    while (true) {
      take_inbox(s);
      // A page line may have started the send queue's clock.
      s.rearm_timer();
      if (s.logic.take_batch(batch)) break;
      // A notify() for anything that arrived after the look above runs on this
      // strand after the wait has begun, so it cannot be missed.
      const bool going_on = co_await wait_for_wake(s.writer_wake);
      if (!going_on) co_return;
    }
    s.writing = true;
    auto written = co_await (s.stream.write_all(asio::buffer(batch.bytes)) || sleep_for(in_.timing.write_limit));
    s.writing = false;
    s.reader_wake.cancel();
    const bool timed_out = written.index() == 1;
    const asio::error_code error = timed_out ? asio::error::timed_out : std::get<0>(written);
    // A write cut short because the session ended elsewhere is no write failure;
    // the quit line ends the session either way.
    const bool over = co_await called_off();
    if (over && !batch.quit) co_return;
    s.logic.on_written(batch, !error ? std::string() : timed_out ? "IRC write timed out" : error.message(), wall_now());
    if (s.logic.ended()) co_return;
  }
}

asio::awaitable<void> ConnectionTask::timer_loop(SessionRun& s) {
  while (!s.logic.ended()) {
    s.timer.expires_at(s.logic.next_wake());
    co_await s.timer.async_wait(kUse);
    const bool over = co_await called_off();
    if (over) co_return;
    // Woken early to re-arm, the logic finds nothing due yet.
    s.logic.on_timer(SteadyClock::now(), wall_now());
    s.wake();
  }
}

void ConnectionTask::end_of_connection() {
  const auto own = app_.take_connection_if(in_.id);
  if (!own) return;  // replaced or already ended: nothing to clear or report
  if (own->outbound) own->outbound->close();
  diagnostics_.record("Getrennt", "Verbindung beendet.", false);
  EventEmitter events(sink_, in_.id, silenced_, in_.history);
  events.status(false, false, last_nick_, host_text_);
  events.system(kServerTab, "Verbindung zum IRC-Server getrennt.", wall_now());
}

asio::awaitable<std::optional<std::string>> connect_irc(asio::io_context& io, AppState& app,
                                                        connection::Diagnostics& diagnostics, EventSink& events,
                                                        IrcConfig config) {
  config.host = trim_unicode(config.host);
  if (config.host.empty() || config.port == 0) co_return "Ungültiger Host oder Port";
  config.nick = sanitize_nick(config.nick, static_cast<std::uint64_t>(wall_now()));

  auto strand = asio::make_strand(io);
  auto outbound = std::make_shared<OutboundChannel>(strand, kOutboundCapacity);

  co_await app.lock_connect();
  struct Unlock {
    AppState& app;
    ~Unlock() { app.unlock_connect(); }
  } unlock{app};

  const std::uint64_t id = app.next_connection_id();
  if (auto old = app.take_connection()) {
    old->task->cancel();
    co_await old->task->wait_end();
    if (old->outbound) old->outbound->close();
  }
  app.set_current_connection_id(id);
  std::map<std::string, std::string> passwords;
  for (const auto& [nick, password] : config.nickserv_passwords) passwords[ascii_lower(nick)] = password;
  app.nickserv.replace(std::move(passwords));

  auto handle = std::make_shared<ConnectionHandle>();
  handle->outbound = outbound;
  handle->quit = std::make_shared<QuitSlot>();
  handle->id = id;
  ConnectionTask::Inputs inputs{std::move(config), id, outbound, handle->quit, app.timing(), app.history};
  handle->task = std::make_shared<ConnectionTask>(strand, std::move(inputs), app, diagnostics, events);
  app.set_connection(handle);
  handle->task->start();
  co_return std::nullopt;
}

}  // namespace velmo::irc
