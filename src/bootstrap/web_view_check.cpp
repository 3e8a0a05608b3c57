#include "bootstrap/web_view_check.hpp"

#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace velmo::bootstrap {
namespace {

namespace fs = std::filesystem;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The folders a loader configuration file names, in its order, with the files
// its "include" lines name (relative patterns are taken beside the file).
void read_loader_config(const fs::path& file, std::vector<fs::path>& folders, int depth) {
  if (depth > 8) return;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty() || line.rfind("hwcap ", 0) == 0) continue;
    if (line.rfind("include", 0) == 0 && line.size() > 7 && (line[7] == ' ' || line[7] == '\t')) {
      std::string pattern = trimmed(line.substr(8));
      if (!pattern.empty() && pattern.front() != '/') pattern = (file.parent_path() / pattern).string();
      glob_t found{};
      if (::glob(pattern.c_str(), 0, nullptr, &found) == 0)
        for (std::size_t i = 0; i < found.gl_pathc; ++i) read_loader_config(found.gl_pathv[i], folders, depth + 1);
      ::globfree(&found);
      continue;
    }
    folders.emplace_back(line);
  }
}

// A shared library of this program's own word size: the loader passes over others.
bool fits_this_program(const fs::path& file) {
  char header[5] = {};
  std::ifstream in(file, std::ios::binary);
  if (!in.read(header, sizeof header) || std::string_view(header, 4) !=
                                             "\x7f"
                                             "ELF")
    return false;
  return header[4] == (sizeof(void*) == 8 ? 2 : 1);
}

// Where the dynamic loader finds `library`: a path as it stands; a name in the
// folders of LD_LIBRARY_PATH, then of the system's loader configuration, then in
// the default folders.
std::optional<fs::path> loader_path_of(const std::string& library) {
  if (library.find('/') != std::string::npos)
    return fits_this_program(library) ? std::optional(fs::path(library)) : std::nullopt;
  std::vector<fs::path> folders;
  if (const char* extra = std::getenv("LD_LIBRARY_PATH")) {
    std::string list = extra;
    std::replace(list.begin(), list.end(), ';', ':');
    for (std::size_t at = 0; at <= list.size();) {
      const std::size_t end = std::min(list.find(':', at), list.size());
      if (end > at) folders.emplace_back(list.substr(at, end - at));
      at = end + 1;
    }
  }
  read_loader_config("/etc/ld.so.conf", folders, 0);
  for (const char* folder : {"/lib64", "/usr/lib64", "/lib", "/usr/lib"}) folders.emplace_back(folder);
  for (const auto& folder : folders) {
    const fs::path candidate = folder / library;
    if (fits_this_program(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

bool web_view_present(const std::string& library, const std::string& helper_folder) {
  // Found, not loaded: loading WebKit here as well would cost every start the
  // time the window program then spends loading it again.
  const auto found = loader_path_of(library);
  if (!found) return false;
  // The helpers lie beside the library's real file, not beside a link to it.
  std::error_code ec;
  const auto real = fs::canonical(*found, ec);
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
