#include "core/core.hpp"

#include "storage/atomic_write.hpp"

namespace velmo {

Core::Core(EventSink& events)
    : events_(events),
      diagnostics_(events),
      config_store_(storage::PathEnvironment::current(),
                    storage::ConfigStore::default_user_key(storage::PathEnvironment::current()),
                    [this](const std::string& text) { diagnostics_.record("Konfiguration", text, true); }) {
  // Saves that were killed half-way left their temporary files behind.
  storage::remove_stale_temporaries(storage::app_data_dir(storage::PathEnvironment::current()));
  register_core_commands(*this);
}

Core::~Core() {
  runtime_.stop();
  // The connection's channels belong to the runtime's services: release them
  // while those still exist.
  irc_state_.shutdown();
}

void Core::invoke(std::string_view command, const Json& args, CommandTable::Done done) {
  commands_.invoke(runtime_.io(), command, args, std::move(done));
}

}  // namespace velmo
