#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::system {

inline constexpr std::size_t kToastTitleChars = 80;
inline constexpr std::size_t kToastBodyChars = 200;

// The first `max_chars` Unicode characters of UTF-8 `text`; never splits a character.
std::string cut_characters(std::string_view text, std::size_t max_chars);

// Notifications that arrived while the last one was on screen: the newest text and
// how many calls it stands for.
struct PendingToast {
  std::string title;
  std::string body;
  unsigned count = 1;
};

// What one desktop notification shows.
struct ToastText {
  std::string title;
  std::string body;
  bool operator==(const ToastText&) const = default;
};

// The shown text: merged calls are announced in front of the body,
// "(4 Meldungen) …", and the whole body is cut again.
ToastText toast_text(const PendingToast& pending);

// The process-wide pending-notification slot and the flag that tells whether its
// worker runs. Calls coalesce here while the worker waits between notifications.
class ToastSlot {
 public:
  // Stores or merges a notification. Returns true when the caller must start the
  // worker, because none runs.
  bool submit(std::string_view title, std::string_view body);

  // The worker's next notification. When nothing is pending the worker flag is
  // cleared under the same lock, so a later submit starts a new worker.
  std::optional<PendingToast> take();

  bool worker_running();

 private:
  std::mutex mutex_;
  std::optional<PendingToast> pending_;
  bool worker_running_ = false;
};

}  // namespace velmo::system
