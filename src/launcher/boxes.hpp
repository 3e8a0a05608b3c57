#pragma once

#include "bootstrap/web_view_check.hpp"

#include <string>

namespace velmo::launcher {

// The web view check with the real probe and GTK message dialogs. GTK starts
// only when a box is needed; without a display the texts go to standard error
// and the question counts as declined.
bootstrap::RuntimeCheck dialog_check(std::string library, std::string helper_folder);

}  // namespace velmo::launcher
