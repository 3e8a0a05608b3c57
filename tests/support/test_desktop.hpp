#pragma once

#include "app/desktop.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmo::test {

// What the app asked of a test's desktop.
class DesktopLog {
 public:
  void toast(const system::ToastText& text) {
    std::lock_guard lock(mutex_);
    toasts_.push_back(text.title + "\n" + text.body);
  }
  void open(const std::string& uri) {
    std::lock_guard lock(mutex_);
    opened_.push_back(uri);
  }
  std::vector<std::string> toasts() const {
    std::lock_guard lock(mutex_);
    return toasts_;
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> toasts_;
  std::vector<std::string> opened_;
};

// A desktop of the test's own: every folder under `root`, the password key in a
// file there (no keyring), notifications and links written down in `log` instead
// of shown or opened. The process environment is never read.
inline app::Desktop private_desktop(const std::filesystem::path& root, std::shared_ptr<DesktopLog> log = nullptr) {
  if (!log) log = std::make_shared<DesktopLog>();
  app::Desktop desktop;
  desktop.paths.program_dir = root / "program";
  desktop.paths.getenv = [root](const char* name) -> std::optional<std::string> {
    const std::string variable = name;
    if (variable == "XDG_CONFIG_HOME") return (root / "config").string();
    if (variable == "XDG_DATA_HOME") return (root / "data").string();
    if (variable == "HOME") return (root / "home").string();
    return std::nullopt;
  };
  const auto key_dir = root / "data" / "keys";
  desktop.user_key = std::make_shared<platform::UserKey>(nullptr, platform::key_file(key_dir / "password-key"));
  desktop.notify = [log](const system::ToastText& text) -> std::optional<std::string> {
    log->toast(text);
    return std::nullopt;
  };
  desktop.open_uri = [log](const std::string& uri) -> std::optional<std::string> {
    log->open(uri);
    return std::nullopt;
  };
  desktop.font_families = [] { return std::vector<std::string>{"Noto Sans", "DejaVu Sans Mono"}; };
  return desktop;
}

}  // namespace velmo::test
