// Linked into every test program: before any test runs, the program becomes a user
// of its own, so that no test reads or writes the real user's settings, data
// folder, trust store or keyring. Tests that need a particular home or bus set
// their own on top of this one.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

class PrivateHome {
 public:
  PrivateHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmo-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ::abort();
    root_ = pattern;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      const auto dir = root_ / name;
      std::filesystem::create_directories(dir);
      ::setenv(name, dir.c_str(), 1);
    }
    // Without an address no keyring is reached; a test that wants one starts its own bus.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ~PrivateHome() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::filesystem::path root_;
};

const PrivateHome home;

}  // namespace
