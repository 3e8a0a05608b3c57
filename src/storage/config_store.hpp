#pragma once

#include "core/command_table.hpp"
#include "core/json.hpp"
#include "core/outcome.hpp"
#include "platform/user_key.hpp"
#include "storage/data_dir.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace velmo {
class Runtime;
}

namespace velmo::storage {

struct ConfigTiming {
  // How long a keyring that does not answer may hold a load or a save.
  std::chrono::milliseconds keyring = std::chrono::seconds(3);
};

// The page's settings document in `config.json`, with its password fields sealed
// under the per-user key. Both operations block; the commands run them on the
// blocking pool.
class ConfigStore {
 public:
  // `notice` hears, in German, why saved passwords could not be read at a load.
  using Notice = std::function<void(const std::string& text)>;
  ConfigStore(PathEnvironment env, std::shared_ptr<platform::UserKey> key, Notice notice = {});

  // The keyring when it answers, else a key file in the per-user data directory,
  // which a copied portable folder never contains.
  static std::shared_ptr<platform::UserKey> default_user_key(const PathEnvironment& env, ConfigTiming timing = {});

  // The stored text, password fields in plain form; or the German error text.
  Outcome load();
  // Checks, seals and atomically writes `content`; answers with the written path. A
  // sealed value the stored file holds and this key cannot open is kept when
  // `content` leaves that field empty: the load gave it out empty, and the user
  // did not enter a new one.
  Outcome save(std::string_view content);

 private:
  std::string unprotected(std::string text);
  std::map<std::string, Json> sealed_values_it_cannot_open();

  PathEnvironment env_;
  std::shared_ptr<platform::UserKey> key_;
  Notice notice_;
  // Held from deriving the path until the file is replaced, so saves never interleave.
  std::mutex save_lock_;
};

// What the settings commands work with.
struct CommandDeps {
  Runtime& runtime;
  ConfigStore& store;
};

// load_app_config and save_app_config, both on the blocking pool.
void register_commands(CommandTable& table, const CommandDeps& deps);

}  // namespace velmo::storage
