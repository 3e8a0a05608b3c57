#pragma once

#include "connection/diagnostics.hpp"
#include "core/command_table.hpp"
#include "core/event_sink.hpp"
#include "core/runtime.hpp"
#include "emotes/emote_catalogue.hpp"
#include "irc/app_state.hpp"
#include "storage/config_store.hpp"

#include <string>

namespace velmo {

// The host-agnostic half of the program: the runtime, the managed state and the
// command table. The window (or a test) owns one and gives it an event sink.
class Core {
 public:
  explicit Core(EventSink& events);
  ~Core();

  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  Runtime& runtime() { return runtime_; }
  CommandTable& commands() { return commands_; }
  EventSink& events() { return events_; }
  irc::AppState& irc_state() { return irc_state_; }
  connection::Diagnostics& diagnostics() { return diagnostics_; }
  storage::ConfigStore& config_store() { return config_store_; }
  emotes::EmoteCatalogue& emotes() { return emotes_; }

  // Decodes and runs a page command; `done` gets its outcome exactly once.
  void invoke(std::string_view command, const Json& args, CommandTable::Done done);

 private:
  EventSink& events_;
  connection::Diagnostics diagnostics_;
  irc::AppState irc_state_;
  storage::ConfigStore config_store_;
  CommandTable commands_;
  // Refers to the runtime declared below; it only uses it once commands run.
  emotes::EmoteCatalogue emotes_{runtime_, events_, emotes::EmoteConfig::from_build_settings()};
  // Declared last so its threads stop before the state they use goes away.
  Runtime runtime_;
};

// Adds every command of the core to the table. Each module contributes its own
// register function; the window adds its commands separately.
void register_core_commands(Core& core);

}  // namespace velmo
