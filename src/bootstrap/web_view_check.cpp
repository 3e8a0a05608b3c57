#include "bootstrap/web_view_check.hpp"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <filesystem>

namespace velmo::bootstrap {

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

bool web_view_present(const std::string& library, const std::string& helper_folder) {
  // Never closed: the libraries WebKit pulls in register types that cannot be
  // unloaded, and the process starts the window program or ends right after.
  void* handle = ::dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  link_map* map = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name) return false;
  // The helpers lie beside the library's real file, not beside a link to it.
  std::error_code ec;
  const auto real = std::filesystem::canonical(map->l_name, ec);
  if (ec) return false;
  const auto folder = real.parent_path() / helper_folder;
  for (const char* name : {"WebKitWebProcess", "WebKitNetworkProcess"})
    if (::access((folder / name).c_str(), X_OK) != 0) return false;
  return true;
}

std::string install_failure_reason(const std::string& component, const PackageKitResult& result) {
  switch (result.outcome) {
    case PackageKitResult::Outcome::no_service:
      return "Die Paketverwaltung (PackageKit) ist auf diesem PC nicht erreichbar.";
    case PackageKitResult::Outcome::refused:
      return "Die Installation wurde abgebrochen oder nicht erlaubt.";
    case PackageKitResult::Outcome::failed:
      return "Die Paketverwaltung meldet einen Fehler (" + result.detail + ").";
    case PackageKitResult::Outcome::installed:
      break;
  }
  return component + " wurde nicht gefunden.";
}

std::string install_failed_text(const std::string& component, const PackageKitResult& result,
                                const std::vector<std::string>& packages) {
  return component + " konnte nicht installiert werden.\n\n" + install_failure_reason(component, result) +
         "\n\nAlternativ die Pakete selbst über die Paketverwaltung installieren, zum Beispiel im Terminal:\n"
         "sudo apt install " +
         joined(packages, " ");
}

std::string web_view_question() {
  return "Für VelmoChat wird die Komponente „WebKitGTK“ benötigt. Sie ist auf diesem PC nicht (mehr) installiert.\n\n"
         "Soll VelmoChat sie jetzt über die Paketverwaltung installieren? Das dauert meist unter einer Minute; das "
         "System fragt eventuell nach Administratorrechten. Danach startet VelmoChat automatisch.";
}

bool ensure_web_view_runtime(const RuntimeCheck& check) {
  if (check.web_view_present()) return true;
  if (!check.ask(web_view_question())) {
    check.tell(BoxKind::declined,
               "VelmoChat kann ohne WebKitGTK nicht starten.\n\n"
               "Du kannst die Komponente auch über die Paketverwaltung installieren (Paket „" +
                   joined(kWebViewPackages, "“, „") + "“).");
    return false;
  }
  const PackageKitResult result = check.install(kWebViewPackages);
  // Only a second look decides: a service that reports a failure may still
  // have left a working web view behind.
  if (check.web_view_present()) return true;
  check.tell(BoxKind::failed, install_failed_text("WebKitGTK", result, kWebViewPackages));
  return false;
}

}  // namespace velmo::bootstrap
