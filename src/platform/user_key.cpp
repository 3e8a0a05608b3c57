#include "platform/user_key.hpp"

#include "velmo/build_settings.hpp"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace velmo::platform {

namespace fs = std::filesystem;

namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "org.velmochat.ConfigKey",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &schema;
}

const std::string& application_name() {
  static const std::string name(settings::kAppId);
  return name;
}

// One keyring call on its own thread, so that a bus which accepts the connection
// but never answers cannot hold the caller longer than the time limit. The thread
// owns everything it touches; when the caller gives up it cancels the call and
// the thread ends on its own.
struct KeyringCall {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  KeyRead result;
  GCancellable* cancellable = g_cancellable_new();
  ~KeyringCall() { g_object_unref(cancellable); }
};

template <class Work>
KeyRead run_with_limit(std::chrono::milliseconds timeout, Work work) {
  auto call = std::make_shared<KeyringCall>();
  std::thread([call, work] {
    KeyRead result = work(call->cancellable);
    std::lock_guard lock(call->mutex);
    call->result = std::move(result);
    call->done = true;
    call->done_signal.notify_all();
  }).detach();
  std::unique_lock lock(call->mutex);
  if (!call->done_signal.wait_for(lock, timeout, [&] { return call->done; })) {
    g_cancellable_cancel(call->cancellable);
    return {std::nullopt, "Der Schlüsselbund antwortet nicht."};
  }
  return call->result;
}

std::string take_error(GError* error) {
  std::string text = error && error->message ? error->message : "unbekannter Fehler";
  if (error) g_error_free(error);
  return text;
}

class SecretServiceKeyring final : public KeyPlace {
 public:
  explicit SecretServiceKeyring(std::chrono::milliseconds timeout) : timeout_(timeout) {}

  KeyRead read() override {
    if (auto missing = no_bus()) return {std::nullopt, missing};
    return run_with_limit(timeout_, [](GCancellable* cancellable) -> KeyRead {
      GError* error = nullptr;
      gchar* stored = secret_password_lookup_sync(key_schema(), cancellable, &error, "application",
                                                  application_name().c_str(), "purpose", "config-protection", nullptr);
      if (error) return {std::nullopt, take_error(error)};
      if (!stored) return {};
      gsize length = 0;
      guchar* bytes = g_base64_decode(stored, &length);
      secret_password_free(stored);
      KeyRead result;
      if (length == kUserKeySize)
        result.key = std::string(reinterpret_cast<const char*>(bytes), length);
      else
        result.error = "Der Schlüssel im Schlüsselbund ist beschädigt.";
      g_free(bytes);
      return result;
    });
  }

  std::optional<std::string> write(std::string_view key) override {
    if (auto missing = no_bus()) return missing;
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(key.data()), key.size());
    std::string text(encoded);
    g_free(encoded);
    const KeyRead result = run_with_limit(timeout_, [text](GCancellable* cancellable) -> KeyRead {
      GError* error = nullptr;
      secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, "VelmoChat Konfigurationsschlüssel",
                                 text.c_str(), cancellable, &error, "application", application_name().c_str(),
                                 "purpose", "config-protection", nullptr);
      if (error) return {std::nullopt, take_error(error)};
      return {};
    });
    return result.error;
  }

 private:
  // Without a session bus address GDBus would try to launch a bus of its own.
  static std::optional<std::string> no_bus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) return "Kein Schlüsselbund erreichbar.";
    return std::nullopt;
  }

  std::chrono::milliseconds timeout_;
};

class KeyFile final : public KeyPlace {
 public:
  explicit KeyFile(fs::path path) : path_(std::move(path)) {}

  KeyRead read() override {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      if (errno == ENOENT) return {};
      return {std::nullopt, "Schlüsseldatei nicht lesbar: " + system_text(errno)};
    }
    char buffer[kUserKeySize + 1];
    std::size_t have = 0;
    while (have < sizeof buffer) {
      const ssize_t n = ::read(fd, buffer + have, sizeof buffer - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;
        ::close(fd);
        return {std::nullopt, "Schlüsseldatei nicht lesbar: " + system_text(error)};
      }
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (have != kUserKeySize) return {std::nullopt, "Schlüsseldatei ist beschädigt: " + path_.string()};
    return {std::string(buffer, have), std::nullopt};
  }

  std::optional<std::string> write(std::string_view key) override {
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    if (ec) return ec.message();
    fs::path temp = path_;
    temp += ".tmp." + std::to_string(::getpid());
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return system_text(errno);
    int error = 0;
    if (::write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size()) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    // link() never replaces: when another process was faster, its key stays.
    if (error == 0 && ::link(temp.c_str(), path_.c_str()) != 0 && errno != EEXIST) error = errno;
    ::unlink(temp.c_str());
    if (error != 0) return system_text(error);
    return std::nullopt;
  }

 private:
  fs::path path_;
};

std::optional<std::string> random_key(std::string& error) {
  std::string key(kUserKeySize, '\0');
  std::size_t have = 0;
  while (have < key.size()) {
    const ssize_t n = ::getrandom(key.data() + have, key.size() - have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = system_text(errno);
      return std::nullopt;
    }
    have += static_cast<std::size_t>(n);
  }
  return key;
}

}  // namespace

std::unique_ptr<KeyPlace> secret_service_keyring(std::chrono::milliseconds timeout) {
  return std::make_unique<SecretServiceKeyring>(timeout);
}

std::unique_ptr<KeyPlace> key_file(fs::path path) { return std::make_unique<KeyFile>(std::move(path)); }

UserKey::UserKey(std::unique_ptr<KeyPlace> keyring, std::unique_ptr<KeyPlace> file, fs::path keyring_marker)
    : keyring_(std::move(keyring)), file_(std::move(file)), keyring_marker_(std::move(keyring_marker)) {}

void UserKey::mark_keyring() {
  if (keyring_marker_.empty()) return;
  std::error_code ec;
  if (fs::exists(keyring_marker_, ec)) return;
  fs::create_directories(keyring_marker_.parent_path(), ec);
  // Best effort: without the marker a later silent keyring is merely not recognised.
  const int fd = ::open(keyring_marker_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

UserKey::Result UserKey::get(bool create) {
  std::lock_guard lock(mutex_);
  if (cached_) return {cached_, {}};

  const KeyRead ring = keyring_ ? keyring_->read() : KeyRead{std::nullopt, "kein Schlüsselbund"};
  if (ring.key) {
    mark_keyring();
    cached_ = ring.key;
    return {cached_, {}};
  }
  const KeyRead file = file_->read();
  if (file.key) {
    cached_ = file.key;
    return {cached_, {}};
  }
  if (file.error) return {std::nullopt, *file.error};
  std::error_code ec;
  if (ring.error && !keyring_marker_.empty() && fs::exists(keyring_marker_, ec))
    return {std::nullopt, *ring.error +
                              " Der Schlüssel der gespeicherten Passwörter liegt im Schlüsselbund; sie bleiben "
                              "erhalten und sind wieder lesbar, sobald er antwortet."};
  if (!create) return {std::nullopt, {}};

  std::string error;
  const auto key = random_key(error);
  if (!key) return {std::nullopt, error};
  if (!ring.error && !keyring_->write(*key)) {
    mark_keyring();
    cached_ = key;
    return {cached_, {}};
  }
  if (auto failed = file_->write(*key)) return {std::nullopt, *failed};
  // Read back: a process that created its key at the same moment may have won.
  const KeyRead stored = file_->read();
  if (!stored.key) return {std::nullopt, stored.error.value_or("Schlüsseldatei fehlt nach dem Schreiben.")};
  cached_ = stored.key;
  return {cached_, {}};
}

}  // namespace velmo::platform
