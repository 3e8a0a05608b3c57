#pragma once

#include <string>

namespace velmo::shell {

// The page's Content-Security-Policy, built from the build settings.
std::string content_security_policy();

}  // namespace velmo::shell
