#include "storage/config_store.hpp"

#include "core/runtime.hpp"
#include "storage/atomic_write.hpp"
#include "storage/data_protection.hpp"
#include "storage/json_text.hpp"
#include "storage/password_fields.hpp"
#include "storage/read_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velmo::storage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileName = "config.json";

std::string system_text(int error) { return std::generic_category().message(error); }

// A file the user marked read-only (no write permission) is not replaced, as the
// rename would otherwise do silently.
std::optional<std::string> read_only_error(const fs::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if ((st.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0) return system_text(EACCES);
  return std::nullopt;
}

}  // namespace

ConfigStore::ConfigStore(PathEnvironment env, std::shared_ptr<platform::UserKey> key)
    : env_(std::move(env)), key_(std::move(key)) {}

std::shared_ptr<platform::UserKey> ConfigStore::default_user_key(const PathEnvironment& env, ConfigTiming timing) {
  return std::make_shared<platform::UserKey>(platform::secret_service_keyring(timing.keyring),
                                             platform::key_file(local_data_dir(env) / "password-key"));
}

Outcome ConfigStore::load() {
  const fs::path candidates[] = {app_data_dir(env_) / kFileName, env_.program_dir / kFileName};
  for (const auto& path : candidates) {
    FileRead file = read_whole_file(path);
    if (file.state == FileRead::State::missing) continue;
    if (file.state == FileRead::State::ok && to_valid_utf8(file.content) != file.content)
      file.error = "Die Datei ist kein gültiges UTF-8.";
    if (!file.error.empty()) return Outcome::fail("Fehler beim Lesen der Konfigurationsdatei: " + file.error);
    return Outcome::ok(unprotected(std::move(file.content)));
  }
  return Outcome::fail("Konfigurationsdatei existiert noch nicht.");
}

std::string ConfigStore::unprotected(std::string text) {
  Json document;
  if (parse_json_text(text, document) || !document.is_object()) return text;
  bool any = false;
  for_each_password_field(document, [&](Json& value) { any = any || is_protected_value(value); });
  if (!any) return text;

  // A value sealed under another key (another account or machine) or damaged
  // becomes empty, so the user is asked for that password again.
  const auto key = key_->get(false).key;
  for_each_password_field(document, [&](Json& value) {
    if (!is_protected_value(value)) return;
    const auto sealed = sealed_bytes(value);
    std::optional<std::string> plain;
    if (key && sealed) plain = open_secret(*key, *sealed);
    value = plain && to_valid_utf8(*plain) == *plain ? *plain : std::string();
  });
  return dump_json_pretty(document);
}

Outcome ConfigStore::save(std::string_view content) {
  Json document;
  if (auto error = parse_json_text(content, document)) return Outcome::fail("Ungültige Konfiguration: " + *error);

  std::string text(content);
  bool any = false;
  for_each_password_field(
      document, [&](Json& value) { any = any || (value.is_string() && !value.get_ref<const std::string&>().empty()); });
  if (any) {
    const auto key = key_->get(true);
    if (!key.key) return Outcome::fail("Fehler beim Speichern der Konfiguration: " + key.error);
    std::string error;
    for_each_password_field(document, [&](Json& value) {
      if (!error.empty() || !value.is_string() || value.get_ref<const std::string&>().empty()) return;
      if (auto sealed = seal_secret(*key.key, value.get_ref<const std::string&>(), error))
        value = protected_value(*sealed);
    });
    if (!error.empty()) return Outcome::fail("Fehler beim Speichern der Konfiguration: " + error);
    text = dump_json_pretty(document);
  }

  std::lock_guard lock(save_lock_);
  const fs::path target = app_data_dir(env_) / kFileName;
  if (auto error = read_only_error(target)) return Outcome::fail("Fehler beim Speichern der Konfiguration: " + *error);
  if (auto error = atomic_write(target, text))
    return Outcome::fail("Fehler beim Speichern der Konfiguration: " + *error);
  return Outcome::ok("Konfiguration gespeichert in: " + target.string());
}

void register_config_commands(CommandTable& table, Runtime& runtime, ConfigStore& store) {
  // The blocking work is a named local, not a temporary inside the co_await:
  // GCC 12 destroys such temporaries twice.
  table.add("load_app_config", [&runtime, &store](Args&) -> Job {
    return [&runtime, &store]() -> asio::awaitable<Outcome> {
      auto work = [&store] { return store.load(); };
      Outcome result = co_await run_blocking(runtime.blocking(), std::move(work));
      co_return result;
    };
  });
  table.add("save_app_config", [&runtime, &store](Args& args) -> Job {
    auto content = args.string("configContent");
    return [&runtime, &store, content = std::move(content)]() -> asio::awaitable<Outcome> {
      auto work = [&store, content] { return store.save(content); };
      Outcome result = co_await run_blocking(runtime.blocking(), std::move(work));
      co_return result;
    };
  });
}

}  // namespace velmo::storage
