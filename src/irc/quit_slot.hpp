#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::irc {

inline constexpr std::string_view kDefaultQuitLine = "QUIT :Client beendet";

// Holds at most one pending QUIT line. Every way the user ends a connection goes
// through here, never through the outbound channel, so a QUIT is sent at once
// instead of waiting behind queued chat lines. Whoever stores a line wakes the
// connection task (ConnectionTask::notify), which then takes it.
class QuitSlot {
 public:
  // Replaces a line that is already waiting.
  void store(std::string line) {
    std::lock_guard lock(mutex_);
    line_ = std::move(line);
  }

  // The pending line; an empty cell yields the default QUIT.
  std::string take() {
    std::lock_guard lock(mutex_);
    std::string line = line_ ? std::move(*line_) : std::string(kDefaultQuitLine);
    line_.reset();
    return line;
  }

  // Whether a line waits to be taken.
  bool pending() {
    std::lock_guard lock(mutex_);
    return line_.has_value();
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> line_;
};

}  // namespace velmo::irc
