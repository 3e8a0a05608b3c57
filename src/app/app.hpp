#pragma once

#include "app/desktop.hpp"
#include "connection/diagnostics.hpp"
#include "core/command_table.hpp"
#include "core/event_sink.hpp"
#include "core/runtime.hpp"
#include "emotes/emote_catalogue.hpp"
#include "history/history_store.hpp"
#include "irc/app_state.hpp"
#include "storage/config_store.hpp"
#include "system/toast_worker.hpp"
#include "update/updater.hpp"

#include <memory>
#include <string>

namespace velmo::app {

// The program without its window: it owns every long-lived service, registers
// every command of every module, and runs them on its runtime. The window, the
// headless host, a test or a benchmark owns one and gives it an event sink and
// the desktop to work with.
class App {
 public:
  App(EventSink& events, Desktop desktop);
  ~App();

  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Runtime& runtime() { return runtime_; }
  CommandTable& commands() { return commands_; }
  EventSink& events() { return events_; }
  const Desktop& desktop() const { return desktop_; }
  irc::AppState& irc_state() { return irc_state_; }
  connection::Diagnostics& diagnostics() { return diagnostics_; }
  storage::ConfigStore& config_store() { return config_store_; }
  emotes::EmoteCatalogue& emotes() { return emotes_; }
  history::HistoryStore& history() { return history_; }

  // Decodes and runs a page command; `done` gets its outcome exactly once.
  void invoke(std::string_view command, const Json& args, CommandTable::Done done);

 private:
  void register_commands();

  EventSink& events_;
  Desktop desktop_;
  connection::Diagnostics diagnostics_;
  irc::AppState irc_state_;
  storage::ConfigStore config_store_;
  CommandTable commands_;
  // Outlives the runtime: connections hand it lines until their last step.
  history::HistoryStore history_;
  // The services below refer to the runtime declared last; they only use it once
  // commands run.
  emotes::EmoteCatalogue emotes_;
  update::Updater updater_;
  std::shared_ptr<system::ToastWorker> toasts_;
  // Declared last so its threads stop before the state they use goes away.
  Runtime runtime_;
};

}  // namespace velmo::app
