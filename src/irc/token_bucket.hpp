#pragma once

#include <algorithm>
#include <chrono>

namespace velmo::irc {

// Tokens refill continuously with the time that passed since the bucket was last
// consulted; a request is granted when at least one whole token is there. Tokens
// are counted in clock ticks of the refill period, so refilling in many small
// steps adds up exactly.
class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;

  TokenBucket(int capacity, Clock::duration refill_period, Clock::time_point now)
      : period_(refill_period), capacity_(refill_period * capacity), tokens_(capacity_), last_(now) {}

  bool try_take(Clock::time_point now) {
    if (!has_token(now)) return false;
    tokens_ -= period_;
    return true;
  }

  // Whether a request would be granted now, without using a token.
  bool has_token(Clock::time_point now) {
    if (now > last_) {
      tokens_ = std::min(capacity_, tokens_ + (now - last_));
      last_ = now;
    }
    return tokens_ >= period_;
  }

 private:
  Clock::duration period_;
  Clock::duration capacity_;
  Clock::duration tokens_;
  Clock::time_point last_;
};

}  // namespace velmo::irc
