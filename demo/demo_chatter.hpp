#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace velmo::demo {

// A second listener in #garten: talks now and then, leaves and comes back,
// greets whoever joins and answers whoever mentions it. Runs until destroyed.
class DemoChatter {
 public:
  explicit DemoChatter(std::uint16_t irc_port);
  ~DemoChatter();
  DemoChatter(const DemoChatter&) = delete;
  DemoChatter& operator=(const DemoChatter&) = delete;

 private:
  void run(std::uint16_t irc_port);

  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace velmo::demo
