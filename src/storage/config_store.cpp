/*
 * Loads and saves the settings text, opening sealed passwords on the way out and sealing them on
 * the way in. A load takes the first candidate file that exists, checks its encoding and passes it
 * through unprotected. A save parses the new text, puts back sealed values it cannot open, seals
 * the remaining non-empty password strings and replaces the file in the data directory. Saves run
 * one at a time under save_lock_; a load takes no lock and relies on the atomic replacement to see
 * a whole file.
 */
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
  // lstat looks at the path itself, so a symbolic link is not a regular file here and counts as no
  // error, just like a missing target.
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The owner's write bit is tested on its own because access() grants root write access whatever
  // the mode bits say.
  if ((st.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0) return system_text(EACCES);
  return std::nullopt;
}

}  // namespace

ConfigStore::ConfigStore(PathEnvironment env, std::shared_ptr<platform::UserKey> key, Notice notice)
    : env_(std::move(env)), key_(std::move(key)), notice_(std::move(notice)) {}

std::shared_ptr<platform::UserKey> ConfigStore::default_user_key(const PathEnvironment& env, ConfigTiming timing) {
  const fs::path dir = local_data_dir(env);
  return std::make_shared<platform::UserKey>(platform::secret_service_keyring(timing.keyring),
                                             platform::key_file(dir / "password-key"), dir / "password-key.in-keyring");
}

Outcome ConfigStore::load() {
  // The order decides which file wins. Saves go to the first path alone, so a file beside the
  // program is read until the first save and hidden by the new one afterwards.
  const fs::path candidates[] = {app_data_dir(env_) / kFileName, env_.program_dir / kFileName};
  for (const auto& path : candidates) {
    FileRead file = read_whole_file(path);
    // Only a missing file leads on to the next candidate. One that cannot be read ends the load
    // with an error, so older settings do not silently take its place.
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
  // parse_json_text returns an error text, so a true result means failure. Text that is not a JSON
  // object goes back unchanged and the load still succeeds.
  if (parse_json_text(text, document) || !document.is_object()) return text;
  bool any = false;
  for_each_password_field(document, [&](Json& value) { any = any || is_protected_value(value); });
  // With nothing sealed, the file's text is returned byte for byte and the key is not asked for.
  if (!any) return text;

  // A value sealed under another key (another account or machine), damaged, or
  // sealed under a key that cannot be had right now becomes empty, so the user is
  // asked for that password again; the next save keeps the sealed value.
  const auto key = key_->get(false);
  bool unopened = false;
  for_each_password_field(document, [&](Json& value) {
    if (!is_protected_value(value)) return;
    const auto sealed = sealed_bytes(value);
    std::optional<std::string> plain;
    if (key.key && sealed) plain = open_secret(*key.key, *sealed);
    // A JSON string must hold UTF-8, so opened bytes that are not valid UTF-8 count as unopened.
    const bool opened = plain && to_valid_utf8(*plain) == *plain;
    unopened = unopened || !opened;
    value = opened ? *plain : std::string();
  });
  // The notice comes after the walk, so several unreadable fields give one message. An error from
  // the key goes first; without one, having a key means the values do not fit it, and having none
  // means it is missing.
  if (unopened && notice_) {
    const std::string why = !key.error.empty() ? key.error
                            : key.key          ? "Sie wurden unter einem anderen Benutzerkonto oder auf einem anderen "
                                                 "Rechner gespeichert oder sind beschädigt. Bitte neu eingeben."
                                      : "Der Schlüssel, mit dem sie geschützt sind, fehlt. Bitte neu eingeben.";
    notice_("Gespeicherte Passwörter konnten nicht gelesen werden. " + why);
  }
  return dump_json_pretty(document);
}

// Maps field names to their still sealed values, taken from the same file a load would pick. save
// calls it with save_lock_ held, so no other save of this store replaces the file meanwhile.
std::map<std::string, Json> ConfigStore::sealed_values_it_cannot_open() {
  std::map<std::string, Json> kept;
  for (const auto& path : {app_data_dir(env_) / kFileName, env_.program_dir / kFileName}) {
    const FileRead file = read_whole_file(path);
    if (file.state == FileRead::State::missing) continue;
    Json document;
    if (file.state != FileRead::State::ok || parse_json_text(file.content, document)) return kept;
    std::optional<platform::UserKey::Result> key;
    for_each_named_password_field(document, [&](const std::string& name, Json& value) {
      if (!is_protected_value(value)) return;
      // The key is fetched at the first sealed value and then reused: a file with none does not
      // ask for it, and a file with many asks once.
      if (!key) key = key_->get(false);
      const auto sealed = sealed_bytes(value);
      if (!key->key || !sealed || !open_secret(*key->key, *sealed)) kept.emplace(name, value);
    });
    return kept;
  }
  return kept;
}

Outcome ConfigStore::save(std::string_view content) {
  Json document;
  // Invalid text is refused before the lock is taken and before the stored file is touched.
  if (auto error = parse_json_text(content, document)) return Outcome::fail("Ungültige Konfiguration: " + *error);

  // Covers reading the old file as well as replacing it, so a second save works out its kept
  // values from what the first one wrote.
  std::lock_guard lock(save_lock_);
  std::string text(content);
  bool kept = false, any = false;
  const auto unopened = sealed_values_it_cannot_open();
  for_each_named_password_field(document, [&](const std::string& name, Json& value) {
    const auto old = unopened.find(name);
    // For example, directPass could not be opened and was loaded as "": if it comes back as "",
    // the old sealed object returns, while "abc" stays and is sealed below. A field absent from
    // the new content is not visited, so its old value is not carried over.
    if (old != unopened.end() && value.is_string() && value.get_ref<const std::string&>().empty()) {
      value = old->second;
      kept = true;
    }
    // Tested after the swap above: a restored value is an object, not a string, so a save that
    // merely keeps sealed values needs no key.
    any = any || (value.is_string() && !value.get_ref<const std::string&>().empty());
  });
  if (any) {
    const auto key = key_->get(true);
    // Without a key the save is refused; the passwords are not written in plain form instead.
    if (!key.key) return Outcome::fail("Fehler beim Speichern der Konfiguration: " + key.error);
    std::string error;
    for_each_password_field(document, [&](Json& value) {
      // Objects pass through untouched, which keeps restored values from being sealed twice. After
      // the first error the remaining fields are skipped and nothing is written.
      if (!error.empty() || !value.is_string() || value.get_ref<const std::string&>().empty()) return;
      if (auto sealed = seal_secret(*key.key, value.get_ref<const std::string&>(), error))
        value = protected_value(*sealed);
    });
    if (!error.empty()) return Outcome::fail("Fehler beim Speichern der Konfiguration: " + error);
  }
  // When no field was sealed or restored, the caller's text is stored with its own formatting.
  if (any || kept) text = dump_json_pretty(document);

  const fs::path target = app_data_dir(env_) / kFileName;
  if (auto error = read_only_error(target)) return Outcome::fail("Fehler beim Speichern der Konfiguration: " + *error);
  if (auto error = atomic_write(target, text))
    return Outcome::fail("Fehler beim Speichern der Konfiguration: " + *error);
  return Outcome::ok("Konfiguration gespeichert in: " + target.string());
}

// The handlers hold references to the runtime and the store, so both must outlive the table and
// every job made from it.
void register_commands(CommandTable& table, const CommandDeps& deps) {
  Runtime& runtime = deps.runtime;
  ConfigStore& store = deps.store;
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
    // A coroutine lambda's captures live in the lambda object, not in the coroutine frame, so the
    // job must exist until its awaitable has finished.
    return [&runtime, &store, content = std::move(content)]() -> asio::awaitable<Outcome> {
      auto work = [&store, content] { return store.save(content); };
      Outcome result = co_await run_blocking(runtime.blocking(), std::move(work));
      co_return result;
    };
  });
}

}  // namespace velmo::storage
