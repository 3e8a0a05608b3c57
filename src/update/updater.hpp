#pragma once

#include "core/command_table.hpp"
#include "core/event_sink.hpp"
#include "core/outcome.hpp"
#include "core/runtime.hpp"
#include "update/release_listing.hpp"
#include "update/update_config.hpp"
#include "web_client/https_client.hpp"
#include "web_client/result.hpp"

#include <asio/awaitable.hpp>

#include <vector>

namespace velmo::update {

// Finds the newest release of a channel, and downloads, verifies and starts a
// chosen one. No state survives a command.
class Updater {
 public:
  Updater(Runtime& runtime, EventSink& events, UpdateConfig config);

  // {channel, current, latest, compare}.
  asio::awaitable<Outcome> check_update(std::string channel);

  // Downloads the installer of `version` with progress events, checks its
  // signature, starts it and ends the program shortly after.
  asio::awaitable<Outcome> install_update(std::string channel, std::string version);

 private:
  // The channel's releases, newest first, or the German text of the failure.
  asio::awaitable<web_client::Result<std::vector<Release>>> read_listing(const std::string& channel);
  asio::awaitable<web_client::Result<std::string>> fetch_signature(const std::string& path);
  asio::awaitable<std::optional<std::string>> download(const std::string& path, const std::filesystem::path& part);

  web_client::WebHost host() const { return web_client::WebHost{config_.radio_host, config_.port}; }

  Runtime& runtime_;
  EventSink& events_;
  UpdateConfig config_;
};

struct CommandDeps {
  Updater& updater;
};

// check_update and install_update.
void register_commands(CommandTable& table, const CommandDeps& deps);

}  // namespace velmo::update
