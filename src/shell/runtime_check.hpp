#pragma once

#include "shell/package_kit.hpp"

#include <functional>
#include <string>
#include <vector>

namespace velmo::shell {

// The web view's own packages on this system, offered when its web process is missing.
inline const std::vector<std::string> kWebViewPackages = {"libwebkit2gtk-4.1-0"};
// The packages that bring the stream's decoders, named when no package service answers.
inline const std::vector<std::string> kDecoderPackages = {"gstreamer1.0-libav", "gstreamer1.0-plugins-bad"};

enum class BoxKind { question, declined, failed };

// What the check works with, so a test can answer the boxes and probe a
// scripted system while the package service is real D-Bus.
struct RuntimeCheck {
  std::function<bool()> web_view_present;
  std::function<bool(const std::string& text)> ask;  // the question box; true for yes
  std::function<void(BoxKind, const std::string& text)> tell;
  std::function<PackageKitResult(const std::vector<std::string>&)> install = install_package_names;
};

// Before the window exists: true when the web view can work, if need be after
// installing its packages with the user's consent; false when the program must
// end (the user declined, or it is still missing; the matching box was shown).
bool ensure_web_view_runtime(const RuntimeCheck& check);
// The same with the real probe (web process, display) and GTK message dialogs.
bool ensure_web_view_runtime();

// The stream's decoders that GStreamer lacks here, by their German names
// ("H.264-Video", "AAC-Audio"); empty when the stream can play.
std::vector<std::string> missing_stream_decoders();
// The GStreamer resources for those decoders, as PackageKit's
// InstallGStreamerResources expects them.
std::vector<std::string> decoder_resources(const std::vector<std::string>& missing);
// The German hint for the stream area; empty when nothing is missing.
std::string missing_decoder_text(const std::vector<std::string>& missing);

// Why an installation did not bring `component` (German, one sentence).
std::string install_failure_reason(const std::string& component, const PackageKitResult& result);
// The failed box's text for a package installation that did not bring what was
// needed (the reason, then the packages to install by hand).
std::string install_failed_text(const std::string& component, const PackageKitResult& result,
                                const std::vector<std::string>& packages);

}  // namespace velmo::shell
