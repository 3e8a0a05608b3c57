#pragma once

#include "bootstrap/web_view_check.hpp"

#include <functional>
#include <optional>
#include <string>

namespace velmo::installer {

// How the installer talks to the user about the web view: the question is asked
// on the terminal when there is one (`answer` gives the typed line, nothing
// without a terminal), else the package service asks in its own window.
struct DependencyDialog {
  std::function<bool()> web_view_present;
  std::function<std::optional<std::string>(const std::string& question)> answer;
  std::function<void(const std::string&)> say;
  std::function<bootstrap::PackageKitResult(const std::vector<std::string>&)> install =
      bootstrap::install_package_names;
};

// Before the installation: the web view the program needs, offered through the
// package service when it is missing. The installation goes on either way; the
// program asks again when it starts. True when the web view is there.
bool offer_dependencies(const DependencyDialog& dialog);

}  // namespace velmo::installer
