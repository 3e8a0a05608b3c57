#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmo::bootstrap {

// How a request to the desktop's package installer ended.
struct PackageKitResult {
  enum class Outcome { installed, no_service, refused, failed };
  Outcome outcome = Outcome::failed;
  std::string detail;  // the service's own error text, for failed
};

// The PackageKit session service (org.freedesktop.PackageKit on the session
// bus): it asks the user, fetches and installs. Each call blocks until the
// service is done, without a time limit, since the user may take a while.
PackageKitResult install_package_names(const std::vector<std::string>& packages);
// `resources` in GStreamer's codec-installer form
// ("gstreamer|1.0|<program>|<description>|decoder-<caps>").
PackageKitResult install_gstreamer_resources(const std::vector<std::string>& resources);

}  // namespace velmo::bootstrap
