#include "installer/run_installer.hpp"

#include "installer/desktop_entry.hpp"
#include "installer/payload.hpp"
#include "installer/program_swap.hpp"

#include <charconv>

namespace velmo::installer {

namespace fs = std::filesystem;

namespace {

struct Request {
  bool update = false;
  std::optional<std::string> mode;
  std::optional<fs::path> dir;
  std::optional<fs::path> prefix;
  std::chrono::seconds wait{30};
};

bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

std::optional<Request> parse(const std::vector<std::string>& arguments, std::string& error) {
  Request request;
  for (const auto& argument : arguments) {
    if (argument == "/UPDATE") {
      request.update = true;
    } else if (starts_with(argument, "/MODE=")) {
      request.mode = argument.substr(6);
      if (*request.mode != "standard" && *request.mode != "portable") {
        error = "Unbekannter Modus: " + *request.mode;
        return std::nullopt;
      }
    } else if (starts_with(argument, "/D=")) {
      // Everything after "/D=" is the folder, spaces and all.
      request.dir = fs::path(argument.substr(3));
    } else if (starts_with(argument, "/PREFIX=")) {
      request.prefix = fs::path(argument.substr(8));
    } else if (starts_with(argument, "/WAIT=")) {
      unsigned seconds = 0;
      const std::string value = argument.substr(6);
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
        error = "Ungültige Wartezeit: " + value;
        return std::nullopt;
      }
      request.wait = std::chrono::seconds(seconds);
    } else {
      error = "Unbekanntes Argument: " + argument;
      return std::nullopt;
    }
  }
  if (request.update && (!request.dir || !request.mode)) {
    error = "Für ein Update werden /MODE=… und /D=<Programmordner> gebraucht.";
    return std::nullopt;
  }
  for (const auto* path : {&request.dir, &request.prefix}) {
    if (*path && (!(*path)->is_absolute() || (*path)->filename().empty())) {
      error = "Der Ordner muss als absoluter Pfad angegeben werden: " + (*path)->string();
      return std::nullopt;
    }
  }
  return request;
}

// The prefix of an installed program (<prefix>/lib/velmo-chat), whose menu entry
// and icons an update refreshes too; nothing for an unpacked folder.
std::optional<fs::path> installed_prefix(const fs::path& dir) {
  const fs::path prefix = dir.parent_path().parent_path();
  if (program_folder_in(prefix) != dir) return std::nullopt;
  std::error_code ec;
  if (!fs::is_directory(prefix / "share" / "applications", ec)) return std::nullopt;
  return prefix;
}

}  // namespace

int run_installer(const std::vector<std::string>& arguments, const InstallerEnvironment& env) {
  std::string error;
  const auto request = parse(arguments, error);
  if (!request) {
    env.say("VelmoChat-Installation: " + error);
    env.say("Aufruf: [/PREFIX=<Ordner>] | /UPDATE /MODE=standard|portable /D=<Programmordner>");
    return kBadArguments;
  }
  const auto files = decode_installer(env.self, error);
  if (!files) {
    env.say("VelmoChat wurde nicht installiert: " + error);
    return kDamaged;
  }

  fs::path prefix;
  if (!request->update) {
    if (request->prefix) {
      prefix = *request->prefix;
    } else {
      const auto home = env.getenv("HOME");
      if (!home || home->empty()) {
        env.say("VelmoChat wurde nicht installiert: HOME ist nicht gesetzt; bitte /PREFIX=<Ordner> angeben.");
        return kBadArguments;
      }
      prefix = fs::path(*home) / ".local";
    }
  }
  const fs::path dir = request->update ? *request->dir : program_folder_in(prefix);
  if (env.offer_dependencies) env.offer_dependencies();

  if (!wait_until_program_ended(dir, request->wait)) {
    env.say("VelmoChat wurde nicht ersetzt: Das Programm in " + dir.string() +
            " läuft noch. Bitte VelmoChat beenden und die Installation erneut starten.");
    return kStillRunning;
  }
  if (auto failure = replace_program_folder(dir, *files)) {
    env.say("VelmoChat wurde nicht ersetzt; die bisherige Version bleibt unverändert. " + *failure);
    return kNotReplaced;
  }
  if (!request->update) {
    if (auto failure = install_desktop_files(prefix, *files)) {
      env.say("VelmoChat ist installiert, aber der Menüeintrag fehlt: " + *failure);
      return kNotReplaced;
    }
    env.say("VelmoChat ist installiert: " + (dir / kProgramName).string());
    return kInstalled;
  }
  if (const auto installed = installed_prefix(dir)) {
    // The program is already new; an old menu entry or icon is no reason to fail.
    if (auto failure = install_desktop_files(*installed, *files)) env.say("Menüeintrag nicht erneuert: " + *failure);
  }
  if (auto failure = start_program(dir)) {
    env.say("VelmoChat wurde aktualisiert, aber nicht gestartet: " + *failure);
    return kNotStarted;
  }
  return kInstalled;
}

}  // namespace velmo::installer
