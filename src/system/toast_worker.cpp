/*
 * Feeds desktop notifications through a single coroutine so that callers do not wait for the
 * desktop. A call to show stores its text in the slot and spawns the loop only if none runs; the
 * loop takes one notification at a time, hands it to the thread pool with a time limit, records a
 * failure, and then sleeps until the spacing is over. The slot's flag and presenting_ together
 * tell whether anything is still going on.
 */
#include "system/toast_worker.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <utility>

namespace velmo::system {

std::shared_ptr<ToastWorker> ToastWorker::create(asio::io_context& io, asio::thread_pool& pool,
                                                 connection::Diagnostics& diagnostics, ToastPresenter present,
                                                 ToastTiming timing, ToastRestHook rest) {
  return std::shared_ptr<ToastWorker>(
      new ToastWorker(io, pool, diagnostics, std::move(present), timing, std::move(rest)));
}

ToastWorker::ToastWorker(asio::io_context& io, asio::thread_pool& pool, connection::Diagnostics& diagnostics,
                         ToastPresenter present, ToastTiming timing, ToastRestHook rest)
    : io_(io),
      pool_(pool),
      diagnostics_(diagnostics),
      present_(std::move(present)),
      timing_(timing),
      rest_(std::move(rest)) {}

bool ToastWorker::at_rest() { return !presenting_ && !slot_.worker_running(); }

void ToastWorker::show(std::string_view title, std::string_view body) {
  if (!slot_.submit(title, body)) return;
  // The worker's timer and the presenter's answer meet on one strand.
  asio::co_spawn(
      asio::make_strand(io_), [self = shared_from_this()] { return self->run(); }, asio::detached);
}

asio::awaitable<void> ToastWorker::run() {
  asio::steady_timer spacing(co_await asio::this_coro::executor);
  while (auto pending = slot_.take()) {
    const auto started = std::chrono::steady_clock::now();
    // A named value, not a temporary in the co_await: GCC 12 destroys those twice.
    ToastText text = toast_text(*pending);
    if (co_await present_bounded(std::move(text)))
      diagnostics_.record("Benachrichtigung", "Desktop-Meldung fehlgeschlagen.", true);
    // Counted from the start of showing: with 2000 ms spacing, a call that took 500 ms is followed
    // by a 1500 ms wait, one that took 3000 ms by none.
    spacing.expires_at(started + timing_.spacing);
    asio::error_code ignored;
    co_await spacing.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  if (rest_) rest_();
}

asio::awaitable<std::optional<std::string>> ToastWorker::present_bounded(ToastText text) {
  // The desktop still has not answered the last, abandoned call.
  if (presenting_.exchange(true)) co_return kToastTimeoutText;

  struct Call {
    explicit Call(const asio::any_io_executor& ex) : deadline(ex) {}
    asio::steady_timer deadline;
    // Outer empty: no answer yet; inner empty: shown without error.
    std::optional<std::optional<std::string>> result;
  };
  const auto strand = co_await asio::this_coro::executor;
  // Shared with the pool task, which may finish after this coroutine has given up and would
  // otherwise write to a dead frame.
  auto call = std::make_shared<Call>(strand);
  call->deadline.expires_after(timing_.show_limit);
  asio::post(pool_, [self = shared_from_this(), call, strand, text = std::move(text)] {
    auto result = self->present_(text);
    // Cleared before the hook runs, so a hook that checks at_rest sees this call as finished.
    self->presenting_ = false;
    if (self->rest_) self->rest_();
    asio::post(strand, [call, result = std::move(result)]() mutable {
      // Stored before the cancel, because the woken coroutine tells an answer from a timeout by
      // this field alone.
      call->result = std::move(result);
      call->deadline.cancel();
    });
  });
  asio::error_code ignored;
  co_await call->deadline.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  if (call->result) co_return std::move(*call->result);
  co_return kToastTimeoutText;
}

}  // namespace velmo::system
