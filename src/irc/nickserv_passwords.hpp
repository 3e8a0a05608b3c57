#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace velmo::irc {

// The NickServ passwords of the running session, lower-case nick → password.
// The page replaces them from a command thread while the session reads them, and
// a replacement must reach a session that is already running (it identifies again
// after a nick change), so this one table stays shared and keeps its own lock.
class NickservPasswords {
 public:
  void replace(std::map<std::string, std::string> passwords) {
    std::lock_guard lock(mutex_);
    passwords_.swap(passwords);
  }

  std::optional<std::string> find(const std::string& lower_nick) const {
    std::lock_guard lock(mutex_);
    const auto it = passwords_.find(lower_nick);
    if (it == passwords_.end()) return std::nullopt;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> passwords_;
};

}  // namespace velmo::irc
