#pragma once

#include <algorithm>
#include <chrono>

namespace velmo::irc {

// Tokens refill continuously with the time that passed since the bucket was last
// consulted; a request is granted when at least one whole token is there.
class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;

  TokenBucket(double capacity, Clock::duration refill_period, Clock::time_point now)
      : capacity_(capacity), tokens_(capacity), refill_period_(refill_period), last_(now) {}

  bool try_take(Clock::time_point now) {
    refill(now);
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
  }

  // Whether a request would be granted now, without using a token.
  bool has_token(Clock::time_point now) {
    refill(now);
    return tokens_ >= 1.0;
  }

 private:
  void refill(Clock::time_point now) {
    if (now > last_) {
      const double elapsed = std::chrono::duration<double>(now - last_).count();
      const double period = std::chrono::duration<double>(refill_period_).count();
      tokens_ = std::min(capacity_, tokens_ + elapsed / period);
      last_ = now;
    }
  }

  double capacity_;
  double tokens_;
  Clock::duration refill_period_;
  Clock::time_point last_;
};

}  // namespace velmo::irc
