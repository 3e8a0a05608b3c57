#include "irc/app_state.hpp"

#include "irc/connection_task.hpp"
#include "irc/quit_slot.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

namespace velmo::irc {

asio::awaitable<bool> ConnectionHandle::send(std::string line) const {
  auto [error] = co_await outbound->async_send(asio::error_code{}, std::move(line),
                                               asio::experimental::as_tuple(asio::use_awaitable));
  if (!error && task) task->notify();
  co_return !error;
}

bool ConnectionHandle::offer_quit(const std::string& line) const {
  if (!quit) return false;
  quit->store(line);
  if (task) task->notify();
  return true;
}

bool AppState::try_offer_quit(const std::string& line) {
  std::unique_lock lock(connection_mutex_, std::try_to_lock);
  return lock.owns_lock() && connection_ && connection_->offer_quit(line);
}

bool AppState::offer_quit(const std::string& line) {
  std::lock_guard lock(connection_mutex_);
  return connection_ && connection_->offer_quit(line);
}

std::shared_ptr<ConnectionHandle> AppState::connection() {
  std::lock_guard lock(connection_mutex_);
  return connection_;
}

std::shared_ptr<ConnectionHandle> AppState::take_connection() {
  std::lock_guard lock(connection_mutex_);
  return std::move(connection_);
}

void AppState::set_connection(std::shared_ptr<ConnectionHandle> handle) {
  std::lock_guard lock(connection_mutex_);
  connection_ = std::move(handle);
}

std::shared_ptr<ConnectionHandle> AppState::take_connection_if(std::uint64_t id) {
  std::lock_guard lock(connection_mutex_);
  if (!connection_ || connection_->id != id) return nullptr;
  return std::move(connection_);
}

asio::awaitable<void> AppState::lock_connect() {
  auto executor = co_await asio::this_coro::executor;
  std::shared_ptr<asio::experimental::concurrent_channel<void(asio::error_code, int)>> gate;
  {
    std::lock_guard lock(connect_mutex_);
    if (!connect_gate_)
      connect_gate_ =
          std::make_shared<asio::experimental::concurrent_channel<void(asio::error_code, int)>>(executor, 1);
    gate = connect_gate_;
  }
  co_await gate->async_send(asio::error_code{}, 0, asio::use_awaitable);
}

void AppState::unlock_connect() {
  std::lock_guard lock(connect_mutex_);
  if (connect_gate_) connect_gate_->try_receive([](asio::error_code, int) {});
}

void AppState::shutdown() {
  take_connection();
  std::lock_guard lock(connect_mutex_);
  connect_gate_.reset();
}

Timing AppState::timing() const {
  std::lock_guard lock(timing_mutex_);
  return timing_;
}

void AppState::set_timing(const Timing& timing) {
  std::lock_guard lock(timing_mutex_);
  timing_ = timing;
}

}  // namespace velmo::irc
