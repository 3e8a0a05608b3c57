#pragma once

#include "app/desktop.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmo::test {

// A desktop of the test's own: every folder under `root`, the password key in a
// file there (no keyring); notifications and links are taken and go nowhere. The
// process environment is never read.
inline app::Desktop private_desktop(const std::filesystem::path& root) {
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
  desktop.notify = [](const system::ToastText&) -> std::optional<std::string> { return std::nullopt; };
  desktop.open_uri = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  desktop.font_families = [] { return std::vector<std::string>{"Noto Sans", "DejaVu Sans Mono"}; };
  return desktop;
}

}  // namespace velmo::test
