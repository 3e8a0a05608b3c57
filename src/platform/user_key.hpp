#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::platform {

// What reading one key place gave: the key, nothing stored yet, or a failure.
struct KeyRead {
  std::optional<std::string> key;    // exactly kUserKeySize bytes when present
  std::optional<std::string> error;  // the place did not answer or holds something unusable
};

inline constexpr std::size_t kUserKeySize = 32;

// One place that can keep the per-user key that protects passwords at rest.
class KeyPlace {
 public:
  virtual ~KeyPlace() = default;
  virtual KeyRead read() = 0;
  // Stores `key` unless a key is already there; returns the error text on failure.
  virtual std::optional<std::string> write(std::string_view key) = 0;
};

// The desktop's Secret Service keyring through libsecret. Every call gives up after
// `timeout`, so a session bus without a keyring (or a keyring that never answers)
// costs at most that long and is reported as an error.
std::unique_ptr<KeyPlace> secret_service_keyring(std::chrono::milliseconds timeout);

// A file readable by the user alone. Creation is exclusive, so two processes that
// create a key at once end up using the same one.
std::unique_ptr<KeyPlace> key_file(std::filesystem::path path);

// The per-user key: from the keyring when it answers, else from the key file. A new
// random key is made only when asked to and neither place holds one; it goes to the
// keyring when that answers, else to the file. The key is kept for later calls.
//
// A key that lives in the keyring is noted in `keyring_marker` (a file beside the key
// file). While the marker is there, a keyring that does not answer is an error and
// never a reason for a fresh key: that key would seal new passwords under a key
// the old ones cannot be opened with.
class UserKey {
 public:
  UserKey(std::unique_ptr<KeyPlace> keyring, std::unique_ptr<KeyPlace> file, std::filesystem::path keyring_marker = {});

  struct Result {
    std::optional<std::string> key;
    std::string error;  // why there is no key (empty when none is stored and none was wanted)
  };
  Result get(bool create);

 private:
  void mark_keyring();

  std::mutex mutex_;
  std::unique_ptr<KeyPlace> keyring_;
  std::unique_ptr<KeyPlace> file_;
  std::filesystem::path keyring_marker_;
  std::optional<std::string> cached_;
};

}  // namespace velmo::platform
