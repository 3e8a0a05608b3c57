#pragma once

#include <string_view>

namespace velmo::bootstrap {

// The program folder's two programs: the launcher that the menu, the terminal
// and an update start, and the window program it becomes once the web view is
// there.
inline constexpr std::string_view kLauncherName = "velmo-chat";
inline constexpr std::string_view kWindowProgramName = "velmo-chat-window";

}  // namespace velmo::bootstrap
