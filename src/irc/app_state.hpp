#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace velmo::irc {

// What the rest of the program may do with the running connection.
struct ConnectionHandle {
  // Places a QUIT line in the connection's quit slot; the session sends it next.
  std::function<void(std::string line)> offer_quit;
};

// The process-wide IRC state. Each member sits behind its own lock, held briefly
// and never across network input or output.
class AppState {
 public:
  // For the window's close handler: hands `line` to the current connection if the
  // slot can be locked without waiting. Returns whether a connection took it.
  bool try_offer_quit(const std::string& line);

  void set_connection(std::shared_ptr<ConnectionHandle> handle);
  void clear_connection(const std::shared_ptr<ConnectionHandle>& handle);

 private:
  std::mutex connection_mutex_;
  std::shared_ptr<ConnectionHandle> connection_;
};

}  // namespace velmo::irc
