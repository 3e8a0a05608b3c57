#include "system/notification_icon.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmo::system {
namespace {

TEST(NotificationIcon, BuiltInImageIsAPng) {
  const auto png = chat_icon_png();
  ASSERT_GT(png.size(), 100u);
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
}

TEST(NotificationIcon, WrittenWhenMissingOrDifferentOnly) {
  test::TempDir dir;
  const auto file = dir / "notifications" / "chat-icon.png";
  const std::string image = "\x89PNG fake image bytes";

  ASSERT_EQ(ensure_notification_icon(file, image), std::nullopt);
  EXPECT_EQ(test::read_text(file), image);

  // Same content: left alone (the inode stays the one written before).
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  ASSERT_EQ(ensure_notification_icon(file, image), std::nullopt);
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);

  // Same size, other bytes, and a shorter file: both replaced.
  std::string changed = image;
  changed.back() = '!';
  test::write_text(file, changed);
  ASSERT_EQ(ensure_notification_icon(file, image), std::nullopt);
  EXPECT_EQ(test::read_text(file), image);
  test::write_text(file, "x");
  ASSERT_EQ(ensure_notification_icon(file, image), std::nullopt);
  EXPECT_EQ(test::read_text(file), image);
}

TEST(NotificationIcon, UnwritableFolderFails) {
  test::TempDir dir;
  // A file where the folder should be.
  test::write_text(dir / "notifications", "kein Ordner");
  EXPECT_NE(ensure_notification_icon(dir / "notifications" / "chat-icon.png", "png"), std::nullopt);
}

}  // namespace
}  // namespace velmo::system
