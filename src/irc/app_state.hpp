#pragma once

#include "history/history_store.hpp"
#include "irc/nickserv_passwords.hpp"
#include "irc/timing.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace velmo::irc {

class QuitSlot;
class ConnectionTask;

using OutboundChannel = asio::experimental::concurrent_channel<void(asio::error_code, std::string)>;
inline constexpr std::size_t kOutboundCapacity = 100;

// What commands and the window may reach of the running connection. Lines go in
// through `send` and `offer_quit` only: each also wakes the connection's writer,
// which takes lines only when woken.
struct ConnectionHandle {
  std::shared_ptr<OutboundChannel> outbound;
  std::shared_ptr<ConnectionTask> task;
  std::shared_ptr<QuitSlot> quit;
  std::uint64_t id = 0;

  // Waits while the channel is full; false once the connection has ended.
  asio::awaitable<bool> send(std::string line) const;
  // The quit line replaces whatever still waits; false without a quit slot.
  bool offer_quit(const std::string& line) const;
};

// What other threads need of the IRC engine: the slot of the running connection,
// its id and the NickServ passwords. Everything only the session uses lives in the
// session itself. Each member sits behind its own lock, held briefly and never
// across network input or output.
class AppState {
 public:
  // For the window's close handler: hands `line` to the current connection if the
  // slot can be locked without waiting. Returns whether a connection took it.
  bool try_offer_quit(const std::string& line);

  // Stores `line` in the current connection's quit slot; false without connection.
  bool offer_quit(const std::string& line);

  std::shared_ptr<ConnectionHandle> connection();
  // Takes the handle out of the slot.
  std::shared_ptr<ConnectionHandle> take_connection();
  void set_connection(std::shared_ptr<ConnectionHandle> handle);
  // Empties the slot only while it still holds connection `id`; returns whether it did.
  std::shared_ptr<ConnectionHandle> take_connection_if(std::uint64_t id);

  std::uint64_t next_connection_id() { return ++counter_; }
  std::uint64_t current_connection_id() const { return current_id_.load(); }
  void set_current_connection_id(std::uint64_t id) { current_id_.store(id); }

  NickservPasswords nickserv;
  // Where every connection keeps its chat lines; set once before the first
  // connection, and none in tests that keep no history.
  history::LineRecorder* history = nullptr;

  // Serialises connect_irc calls: held from taking the new id until the new task runs.
  asio::awaitable<void> lock_connect();
  void unlock_connect();

  // Drops the connection handle and the gate; the runtime has stopped.
  void shutdown();

  // Durations of the engine; tests shorten them before connecting.
  Timing timing() const;
  void set_timing(const Timing& timing);

 private:
  std::mutex connection_mutex_;
  std::shared_ptr<ConnectionHandle> connection_;
  std::atomic<std::uint64_t> counter_{0};
  std::atomic<std::uint64_t> current_id_{0};
  std::mutex connect_mutex_;
  // A channel of one slot used as an asynchronous mutex: a buffered value means "held".
  std::shared_ptr<asio::experimental::concurrent_channel<void(asio::error_code, int)>> connect_gate_;
  mutable std::mutex timing_mutex_;
  Timing timing_;
};

}  // namespace velmo::irc
