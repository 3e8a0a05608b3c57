#pragma once

#include "core/command_table.hpp"
#include "core/event_sink.hpp"
#include "core/outcome.hpp"
#include "core/runtime.hpp"
#include "emotes/emote_config.hpp"
#include "emotes/emote_set.hpp"
#include "web_client/result.hpp"

#include <asio/awaitable.hpp>

#include <atomic>

namespace velmo::emotes {

// The community's emote catalogue: fetched on request, kept in the cache file
// and the image directory, and checked again once a minute by a refresh loop
// that announces changes as emotes-changed. The loop runs at most once per
// instance and ends with the runtime.
class EmoteCatalogue {
 public:
  EmoteCatalogue(Runtime& runtime, EventSink& events, EmoteConfig config);

  // The load_emotes command: the fresh catalogue (or the cached one when the
  // site fails) as an EmoteSet; starts the refresh loop.
  asio::awaitable<Outcome> load_emotes();

  // The catalogue from the site, bounded by the catalogue time-out.
  asio::awaitable<web_client::Result<Catalogue>> fetch_catalogue();

  const EmoteConfig& config() const { return config_; }

 private:
  void start_refresh(Catalogue current);
  asio::awaitable<void> refresh_loop(Catalogue current);

  Runtime& runtime_;
  EventSink& events_;
  EmoteConfig config_;
  std::atomic<bool> refresh_started_{false};
};

struct CommandDeps {
  EmoteCatalogue& catalogue;
};

// load_emotes.
void register_commands(CommandTable& table, const CommandDeps& deps);

}  // namespace velmo::emotes
