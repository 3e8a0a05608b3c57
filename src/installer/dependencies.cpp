#include "installer/dependencies.hpp"

namespace velmo::installer {

namespace {

bool agreed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  return first != std::string::npos && (line[first] == 'j' || line[first] == 'J');
}

}  // namespace

bool offer_dependencies(const DependencyDialog& dialog) {
  bootstrap::RuntimeCheck check;
  check.web_view_present = dialog.web_view_present;
  check.install = dialog.install;
  check.ask = [&](const std::string& question) {
    const auto line = dialog.answer(question + "\n[j/N] ");
    // Without a terminal nobody can answer here; the package service asks in a
    // window of its own before it installs anything.
    return !line || agreed(*line);
  };
  check.tell = [&](bootstrap::BoxKind, const std::string& text) { dialog.say(text); };
  if (bootstrap::ensure_web_view_runtime(check)) return true;
  dialog.say("VelmoChat wird trotzdem installiert; beim Start fragt es erneut nach WebKitGTK.");
  return false;
}

}  // namespace velmo::installer
