#pragma once

#include "core/event_sink.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmo::test {

// Keeps every event in emission order; tests wait for the ones they expect.
class RecordingSink final : public EventSink {
 public:
  void emit(const std::string& event, Json payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.emplace_back(event, std::move(payload));
    }
    changed_.notify_all();
  }

  std::vector<std::pair<std::string, Json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::vector<Json> payloads(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::vector<Json> out;
    for (const auto& [event, payload] : events_)
      if (event == name) out.push_back(payload);
    return out;
  }

  // Waits until `pred(events)` holds or the time runs out; returns whether it held.
  template <class Pred>
  bool wait_for(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return pred(events_); });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Json>> events_;
};

}  // namespace velmo::test
