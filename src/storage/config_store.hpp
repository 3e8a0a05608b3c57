#pragma once

#include "core/command_table.hpp"
#include "core/outcome.hpp"
#include "platform/user_key.hpp"
#include "storage/data_dir.hpp"

#include <chrono>
#include <filesystem>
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
  ConfigStore(PathEnvironment env, std::shared_ptr<platform::UserKey> key);

  // The keyring when it answers, else a key file in the per-user data directory,
  // which a copied portable folder never contains.
  static std::shared_ptr<platform::UserKey> default_user_key(const PathEnvironment& env, ConfigTiming timing = {});

  // The stored text, password fields in plain form; or the German error text.
  Outcome load();
  // Checks, seals and atomically writes `content`; answers with the written path.
  Outcome save(std::string_view content);

 private:
  std::string unprotected(std::string text);

  PathEnvironment env_;
  std::shared_ptr<platform::UserKey> key_;
  // Held from deriving the path until the file is replaced, so saves never interleave.
  std::mutex save_lock_;
};

void register_config_commands(CommandTable& table, Runtime& runtime, ConfigStore& store);

}  // namespace velmo::storage
