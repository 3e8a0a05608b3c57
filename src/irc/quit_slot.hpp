#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include <mutex>
#include <optional>
#include <string>

namespace velmo::irc {

inline constexpr std::string_view kDefaultQuitLine = "QUIT :Client beendet";

// Holds at most one pending QUIT line and wakes the connection task. Every way the
// user ends a connection goes through here, never through the outbound channel,
// so a QUIT is sent at once instead of waiting behind queued chat lines.
class QuitSlot {
 public:
  explicit QuitSlot(const asio::any_io_executor& executor) : signal_(executor, 1) {}

  // Replaces a line that is already waiting, then signals. A signal nobody waits
  // for yet is kept until the next wait.
  void store(std::string line) {
    {
      std::lock_guard lock(mutex_);
      line_ = std::move(line);
      signalled_ = true;
    }
    signal_.try_send(asio::error_code{}, 0);
  }

  // The pending line; an empty cell yields the default QUIT.
  std::string take() {
    std::lock_guard lock(mutex_);
    std::string line = line_ ? std::move(*line_) : std::string(kDefaultQuitLine);
    line_.reset();
    signalled_ = false;
    return line;
  }

  // Completes once a signal is (or already was) given.
  asio::awaitable<void> wait();

 private:
  bool signalled() {
    std::lock_guard lock(mutex_);
    return signalled_;
  }

  std::mutex mutex_;
  std::optional<std::string> line_;
  // The flag, not the channel's value, says whether a signal is pending: a wake-up
  // consumed by a wait that was then abandoned must not lose the signal.
  bool signalled_ = false;
  asio::experimental::concurrent_channel<void(asio::error_code, int)> signal_;
};

}  // namespace velmo::irc
