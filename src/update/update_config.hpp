#pragma once

#include "storage/data_dir.hpp"
#include "update/installer_launch.hpp"
#include "update/version.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmo::update {

// Every wait of the updater in one place, so tests can shorten them.
struct UpdateTiming {
  std::chrono::milliseconds index_timeout{20000};  // the channel listing and the signature
  std::chrono::milliseconds read_timeout{30000};   // each read of the download, and its header
  std::chrono::milliseconds exit_delay{800};       // from starting the installer to ending the program
};

// What the updater works with. Everything that touches the machine is here so
// tests can point it at a local server, a test key and a fake installer.
struct UpdateConfig {
  std::string radio_host;
  std::uint16_t port = 443;
  std::string repository_path;   // "/pendixproject/velmochat"
  std::string installer_suffix;  // this system's installer suffix
  std::string public_key_hex;    // Ed25519 key that signs installers
  Version current;
  std::filesystem::path temp_dir;
  std::filesystem::path program_dir;
  std::function<bool()> portable;
  // Starts the verified installer with its arguments, without waiting for it;
  // the error text when it cannot be started.
  std::function<std::optional<std::string>(const std::filesystem::path&, const std::vector<std::string>&)>
      start_installer = start_detached;
  // Ends the program after the installer started. The real one never returns.
  std::function<void(int)> exit_program;
  UpdateTiming timing;

  // The build's hosts and key; the portable flag looked up in `paths`.
  static UpdateConfig from_build_settings(storage::PathEnvironment paths);
};

inline constexpr std::size_t kListingMaxBody = 524288;
inline constexpr std::size_t kSignatureMaxBody = 1024;
inline constexpr std::uint64_t kMaxInstallerBytes = 209715200;
inline constexpr std::size_t kDownloadPiece = 65536;

}  // namespace velmo::update
