#pragma once

#include <chrono>

namespace velmo::irc {

// Every duration of the IRC engine in one place, so tests can run the slow
// paths (deadlines, keepalive, WHO refresh) in a fraction of a second.
struct Timing {
  using ms = std::chrono::milliseconds;

  ms resolve_limit{15'000};
  ms tcp_attempt_limit{5'000};
  ms tls_handshake_limit{15'000};
  ms write_limit{10'000};

  ms send_tick{100};
  ms member_tick{200};
  ms keepalive_tick{30'000};
  ms who_tick{60'000};

  // A batch the server opened and never ends is taken as ended after this long.
  ms batch_limit{120'000};

  ms registration_deadline{60'000};
  ms inactivity_deadline{120'000};

  ms send_refill{1'000};
  ms reply_refill{2'000};
};

}  // namespace velmo::irc
