#include "app/app.hpp"

#include "storage/atomic_write.hpp"

namespace velmo::app {

App::App(EventSink& events, Desktop desktop)
    : events_(events),
      desktop_(std::move(desktop)),
      diagnostics_(events, std::chrono::system_clock::now,
                   [paths = desktop_.paths] { return storage::app_data_dir(paths); }),
      config_store_(desktop_.paths, desktop_.user_key,
                    [this](const std::string& text) { diagnostics_.record("Konfiguration", text, true); }),
      history_(storage::app_data_dir(desktop_.paths) / history::HistoryStore::kFileName,
               [this](const std::string& text) {
                 diagnostics_.record("Verlauf", text, true);
                 Json payload = Json::object();
                 payload["text"] = text;
                 events_.emit("history-notice", std::move(payload));
               }),
      emotes_(runtime_, events_, emotes::EmoteConfig::from_build_settings(desktop_.paths)),
      updater_(runtime_, events_, update::UpdateConfig::from_build_settings(desktop_.paths)) {
  toasts_ = system::ToastWorker::create(runtime_.io(), runtime_.blocking(), diagnostics_, desktop_.notify);
  // Saves that were killed half-way left their temporary files behind.
  storage::remove_stale_temporaries(storage::app_data_dir(desktop_.paths));
  irc_state_.history = &history_;
  register_commands();
}

App::~App() {
  // A thread that waits for room in the sink must not hold up the runtime's end.
  events_.close();
  runtime_.stop();
  // The connection's channels belong to the runtime's services: release them
  // while those still exist.
  irc_state_.shutdown();
}

void App::invoke(std::string_view command, const Json& args, CommandTable::Done done) {
  commands_.invoke(runtime_.io(), command, args, std::move(done));
}

}  // namespace velmo::app
