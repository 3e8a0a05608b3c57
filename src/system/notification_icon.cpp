/*
 * Supplies the embedded chat icon as a real file. The path function names its place in the local
 * data directory, and the ensure function rewrites the file only when its bytes differ from the
 * image.
 */
#include "system/notification_icon.hpp"

#include "storage/atomic_write.hpp"
#include "storage/data_dir.hpp"
#include "velmo/chat_icon_png.hpp"

#include <fstream>

namespace velmo::system {

std::string_view chat_icon_png() {
  return {reinterpret_cast<const char*>(resources::kChatIconPng), sizeof(resources::kChatIconPng)};
}

std::filesystem::path notification_icon_path(const storage::PathEnvironment& paths) {
  return storage::local_data_dir(paths) / "notifications" / "chat-icon.png";
}

namespace {

bool holds_exactly(const std::filesystem::path& file, std::string_view image) {
  std::error_code ec;
  // file_size reports failure through ec, so ec is tested last; a differing size settles the
  // matter without reading the content.
  if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) != image.size() || ec)
    return false;
  std::ifstream in(file, std::ios::binary);
  std::string content(image.size(), '\0');
  return in.read(content.data(), static_cast<std::streamsize>(content.size())) && content == image;
}

}  // namespace

std::optional<std::string> ensure_notification_icon(const std::filesystem::path& file, std::string_view image) {
  if (holds_exactly(file, image)) return std::nullopt;
  return storage::atomic_write(file, image);
}

}  // namespace velmo::system
