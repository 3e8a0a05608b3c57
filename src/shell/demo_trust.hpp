#pragma once

#include <webkit2/webkit2.h>

namespace velmo::shell {

// Only in the offline demo's build (an empty trust folder elsewhere, where both
// do nothing): the core's TLS trusts the demo's authority, set before the core
// starts, and the web view accepts the demo's server certificate for the
// loopback web hosts.
void trust_demo_authority_in_core();
void trust_demo_authority_in_view(WebKitWebContext* context);

}  // namespace velmo::shell
