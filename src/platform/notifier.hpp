#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmo::platform {

// The desktop's notification service.
class Notifier {
 public:
  virtual ~Notifier() = default;

  // Shows one notification with plain-text `title` and `body` and the image `icon`.
  // Blocks until the service has taken it; returns the reason when it did not.
  virtual std::optional<std::string> show(const std::string& title, const std::string& body,
                                          const std::filesystem::path& icon) = 0;
};

// Notifications through libnotify on the session bus, sent as `app_name`.
std::unique_ptr<Notifier> make_libnotify_notifier(std::string app_name);

}  // namespace velmo::platform
