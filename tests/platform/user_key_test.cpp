#include "platform/user_key.hpp"
#include "support/fake_keyring.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace velmo::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Points the session bus at `address` for one test, and back afterwards.
class SessionBus {
 public:
  explicit SessionBus(const std::string& address) {
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SessionBus() {
    if (old_)
      ::setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), 1);
    else
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

 private:
  std::optional<std::string> old_;
};

TEST(UserKey, KeyFileIsMadeOnceForTheUserAloneAndReused) {
  test::TempDir dir;
  const auto path = dir / "share/velmo/password-key";
  UserKey first(nullptr, key_file(path));
  const auto none = first.get(false);
  EXPECT_FALSE(none.key);
  EXPECT_EQ(none.error, "");
  EXPECT_FALSE(fs::exists(path));

  const auto made = first.get(true);
  ASSERT_TRUE(made.key) << made.error;
  EXPECT_EQ(made.key->size(), kUserKeySize);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  UserKey second(nullptr, key_file(path));
  EXPECT_EQ(second.get(false).key, made.key);
  EXPECT_EQ(second.get(true).key, made.key);
}

// The key went to the keyring once; when the keyring stops answering later, a
// fresh key in the file would seal new passwords under a key the old ones cannot
// be opened with. No key is made until the keyring answers again.
TEST(UserKey, AKeyringThatStopsAnsweringIsNeverReplacedByAFreshKey) {
  test::TempDir dir;
  test::FakeKeyring ring;
  const auto marker = dir / "share/velmo/password-key.in-keyring";
  const auto made = UserKey(ring.place(), key_file(dir / "key"), marker).get(true);
  ASSERT_TRUE(made.key) << made.error;
  EXPECT_EQ(ring.stored, made.key);
  EXPECT_FALSE(fs::exists(dir / "key"));
  EXPECT_TRUE(fs::exists(marker));

  ring.answering = false;
  UserKey silent(ring.place(), key_file(dir / "key"), marker);
  for (const bool create : {false, true}) {
    const auto refused = silent.get(create);
    EXPECT_FALSE(refused.key);
    EXPECT_NE(refused.error.find("Schlüsselbund antwortet nicht"), std::string::npos) << refused.error;
  }
  EXPECT_FALSE(fs::exists(dir / "key"));

  ring.answering = true;
  EXPECT_EQ(UserKey(ring.place(), key_file(dir / "key"), marker).get(true).key, made.key);
}

// Installations from before the marker: a key read from the keyring sets it.
TEST(UserKey, AKeyFoundInTheKeyringIsNoted) {
  test::TempDir dir;
  test::FakeKeyring ring;
  ring.stored = std::string(kUserKeySize, 'k');
  EXPECT_EQ(UserKey(ring.place(), key_file(dir / "key"), dir / "marker").get(false).key, ring.stored);
  EXPECT_TRUE(fs::exists(dir / "marker"));
  // Without any marker a silent keyring still falls back to the key file.
  test::FakeKeyring never_used;
  never_used.answering = false;
  EXPECT_TRUE(UserKey(never_used.place(), key_file(dir / "key"), dir / "other-marker").get(true).key);
  EXPECT_TRUE(fs::exists(dir / "key"));
}

TEST(UserKey, ADamagedKeyFileIsReportedAndNeverReplaced) {
  test::TempDir dir;
  test::write_text(dir / "key", "short");
  UserKey key(nullptr, key_file(dir / "key"));
  const auto result = key.get(true);
  EXPECT_FALSE(result.key);
  EXPECT_NE(result.error.find("beschädigt"), std::string::npos) << result.error;
  EXPECT_EQ(test::read_text(dir / "key"), "short");
}

// A bus that accepts the connection but never says a word: the keyring call must
// give up after its time limit and the key file must serve.
TEST(UserKey, AKeyringThatNeverAnswersFallsBackToTheKeyFile) {
  test::TempDir dir;
  const auto socket_path = dir / "silent-bus";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  SessionBus bus("unix:path=" + socket_path.string());

  const auto keyring = secret_service_keyring(300ms);
  const auto start = std::chrono::steady_clock::now();
  const KeyRead read = keyring->read();
  EXPECT_FALSE(read.key);
  ASSERT_TRUE(read.error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the bus itself would wait 25 s";

  UserKey key(secret_service_keyring(300ms), key_file(dir / "key"));
  const auto made = key.get(true);
  ASSERT_TRUE(made.key) << made.error;
  EXPECT_TRUE(fs::exists(dir / "key"));
  ::close(listener);
}

// A real session bus on which no Secret Service runs.
TEST(UserKey, ABusWithoutASecretServiceFallsBackToTheKeyFile) {
  test::TempDir dir;
  const auto socket_path = dir / "bus";
  const pid_t daemon = ::fork();
  ASSERT_GE(daemon, 0);
  if (daemon == 0) {
    const std::string address = "--address=unix:path=" + socket_path.string();
    ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", address.c_str(), nullptr);
    ::_exit(127);
  }
  for (int i = 0; i < 200 && !fs::exists(socket_path); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(socket_path)) << "dbus-daemon did not start";
  {
    SessionBus bus("unix:path=" + socket_path.string());
    const KeyRead read = secret_service_keyring(2s)->read();
    EXPECT_FALSE(read.key);
    EXPECT_TRUE(read.error);
    UserKey key(secret_service_keyring(2s), key_file(dir / "key"));
    EXPECT_TRUE(key.get(true).key);
    EXPECT_TRUE(fs::exists(dir / "key"));
  }
  ::kill(daemon, SIGTERM);
  ::waitpid(daemon, nullptr, 0);
}

}  // namespace
}  // namespace velmo::platform
