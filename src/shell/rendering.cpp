/*
 * Turns WebKit's hardware acceleration off when the device folder shows no GPU, and otherwise
 * leaves the settings as they came.
 */
#include "shell/rendering.hpp"

#include <system_error>

namespace velmo::shell {

bool gpu_device_present(const std::filesystem::path& dev) {
  // With an error code, a missing dri folder gives an empty loop, not an exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dev / "dri", error))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return std::filesystem::exists(dev / "nvidia0", error);
}

void choose_rendering(WebKitSettings* settings, const std::filesystem::path& dev) {
  if (!gpu_device_present(dev))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace velmo::shell
