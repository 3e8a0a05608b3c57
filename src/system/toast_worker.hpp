#pragma once

#include "connection/diagnostics.hpp"
#include "system/toast_slot.hpp"

#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmo::system {

struct ToastTiming {
  // Notifications start at least this far apart; calls in between are merged.
  std::chrono::milliseconds spacing{2000};
  // Showing one notification is abandoned after this long.
  std::chrono::milliseconds show_limit{15000};
};

// Shows one notification on the desktop, blocking; returns the reason on failure.
using ToastPresenter = std::function<std::optional<std::string>(const ToastText&)>;
// Called, on any thread, whenever the worker may have come to rest: its loop ended
// or a call to the desktop returned. Whoever waits for rest checks `at_rest()`.
using ToastRestHook = std::function<void()>;

inline constexpr const char* kToastTimeoutText = "Desktop-Meldung: Zeitüberschreitung.";

// Coalescing desktop notifications: `show` returns at once; one worker task shows
// the pending notification on the blocking pool, waits for the spacing and repeats
// while anything arrived meanwhile. Failures become diagnostics and nothing else.
class ToastWorker : public std::enable_shared_from_this<ToastWorker> {
 public:
  static std::shared_ptr<ToastWorker> create(asio::io_context& io, asio::thread_pool& pool,
                                             connection::Diagnostics& diagnostics, ToastPresenter present,
                                             ToastTiming timing = {}, ToastRestHook rest = {});

  // Any thread; never waits for the desktop.
  void show(std::string_view title, std::string_view body);

  // No worker loop runs and no call to the desktop is under way, abandoned or not.
  bool at_rest();

 private:
  ToastWorker(asio::io_context& io, asio::thread_pool& pool, connection::Diagnostics& diagnostics,
              ToastPresenter present, ToastTiming timing, ToastRestHook rest);

  asio::awaitable<void> run();
  asio::awaitable<std::optional<std::string>> present_bounded(ToastText text);

  asio::io_context& io_;
  asio::thread_pool& pool_;
  connection::Diagnostics& diagnostics_;
  ToastPresenter present_;
  ToastTiming timing_;
  ToastRestHook rest_;
  ToastSlot slot_;
  // Set while a presenter call runs on the pool, including one that was abandoned:
  // a desktop that hangs ties up at most one pool thread.
  std::atomic<bool> presenting_{false};
};

}  // namespace velmo::system
