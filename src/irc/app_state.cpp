#include "irc/app_state.hpp"

namespace velmo::irc {

bool AppState::try_offer_quit(const std::string& line) {
  std::unique_lock lock(connection_mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !connection_ || !connection_->offer_quit) return false;
  connection_->offer_quit(line);
  return true;
}

void AppState::set_connection(std::shared_ptr<ConnectionHandle> handle) {
  std::lock_guard lock(connection_mutex_);
  connection_ = std::move(handle);
}

void AppState::clear_connection(const std::shared_ptr<ConnectionHandle>& handle) {
  std::lock_guard lock(connection_mutex_);
  if (connection_ == handle) connection_.reset();
}

}  // namespace velmo::irc
