#pragma once

// The platform layer: small interfaces over operating-system services that the
// core uses. Each service has its own header beside this one.
#include "platform/process_info.hpp"
