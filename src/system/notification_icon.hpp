#pragma once

#include "storage/data_dir.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::system {

// The chat icon compiled into the program (PNG).
std::string_view chat_icon_png();

// `notifications/chat-icon.png` under the per-user local data directory.
std::filesystem::path notification_icon_path(const storage::PathEnvironment& paths);

// Leaves `file` alone when it already holds exactly `image`; otherwise writes it
// atomically. Returns the error text when the file cannot be written.
std::optional<std::string> ensure_notification_icon(const std::filesystem::path& file, std::string_view image);

}  // namespace velmo::system
