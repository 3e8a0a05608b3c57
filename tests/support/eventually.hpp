#pragma once

#include <chrono>
#include <thread>

namespace velmo::test {

// Polls `done` until it holds, for what another thread or process does, every
// `step`. The limit only bounds a run that has already failed; it never times
// anything.
template <class Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(20),
                std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace velmo::test
