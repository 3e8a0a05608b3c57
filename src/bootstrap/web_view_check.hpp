#pragma once

#include "bootstrap/package_kit.hpp"

#include <functional>
#include <string>
#include <vector>

namespace velmo::bootstrap {

// The web view's own packages on this system, offered when it is missing.
inline const std::vector<std::string> kWebViewPackages = {"libwebkit2gtk-4.1-0"};

// Whether WebKitGTK can work here: its library `library` (a soname, or a path)
// lies where the dynamic loader will look for it when the window program starts,
// and its web and network processes lie in `helper_folder` beside the library's
// real file.
bool web_view_present(const std::string& library, const std::string& helper_folder);

enum class BoxKind { question, declined, failed };

// What the check works with, so a test can answer the boxes and probe a
// scripted system while the package service is real D-Bus.
struct RuntimeCheck {
  std::function<bool()> web_view_present;
  std::function<bool(const std::string& text)> ask;  // the question box; true for yes
  std::function<void(BoxKind, const std::string& text)> tell;
  std::function<PackageKitResult(const std::vector<std::string>&)> install = install_package_names;
};

// The question box's text.
std::string web_view_question();

// Before the window program starts: true when the web view can work, if need be
// after installing its packages with the user's consent; false when the program
// must end (the user declined, or it is still missing; the matching box was shown).
bool ensure_web_view_runtime(const RuntimeCheck& check);

// The parts with `separator` between them.
std::string joined(const std::vector<std::string>& parts, const char* separator);

// Why an installation did not bring `component` (German, one sentence).
std::string install_failure_reason(const std::string& component, const PackageKitResult& result);
// The failed box's text for a package installation that did not bring what was
// needed (the reason, then the packages to install by hand).
std::string install_failed_text(const std::string& component, const PackageKitResult& result,
                                const std::vector<std::string>& packages);

}  // namespace velmo::bootstrap
