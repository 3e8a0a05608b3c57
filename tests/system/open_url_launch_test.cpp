#include "app/app.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <stdlib.h>
#include <sys/stat.h>

namespace velmo {
namespace {

using namespace std::chrono_literals;

// A desktop whose only web browser is a script that writes down the one argument
// it was started with. GLib reads these folders once per process, so this
// desktop is set up once, before anything asks GLib for them.
class OpenUrlLaunchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    desktop_ = new test::TempDir;
    const auto& root = desktop_->path();
    const auto script = root / "recorder.sh";
    // Written beside and then renamed: once the file exists, it is whole.
    const std::string opened = (root / "opened.txt").string();
    test::write_text(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + opened + ".part\" && mv \"" + opened +
                                 ".part\" \"" + opened + "\"\n");
    ::chmod(script.c_str(), 0755);
    test::write_text(root / "data" / "applications" / "velmo-test-browser.desktop",
                     "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + script.string() +
                         " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    test::write_text(root / "config" / "mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/http=velmo-test-browser.desktop\n"
                     "x-scheme-handler/https=velmo-test-browser.desktop\n");
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root / "config").c_str(), 1);
    ::unsetenv("XDG_CURRENT_DESKTOP");
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }

  Outcome call(std::string_view name, const Json& args) {
    std::promise<Outcome> answer;
    auto future = answer.get_future();
    app_.invoke(name, args, [&answer](Outcome o) { answer.set_value(std::move(o)); });
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
  }

  static inline test::TempDir* desktop_ = nullptr;
  test::RecordingSink sink_;
  app::App app_{sink_, app::Desktop::real()};
};

TEST_F(OpenUrlLaunchTest, TheAddressReachesTheBrowserAsOneArgumentAndIsNeverRunByAShell) {
  const auto root = desktop_->path();
  const auto opened = root / "opened.txt";
  // Shell syntax without white space passes the address check; it must stay text.
  const std::string url = "HTTPS://example.org/a;touch${IFS}" + (root / "pwned").string() + ";$(touch${IFS}" +
                          (root / "pwned2").string() + ")&x='1'\"`id`\"";
  const Outcome outcome = call("open_url", {{"url", url}});
  ASSERT_FALSE(outcome.failed()) << outcome.error();
  EXPECT_TRUE(outcome.value().is_null());

  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!std::filesystem::exists(opened) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(std::filesystem::exists(opened));
  // GIO may normalise the scheme's case; the rest arrives byte for byte.
  const std::string got = test::read_text(opened);
  EXPECT_EQ(got.substr(5), url.substr(5));
  EXPECT_FALSE(std::filesystem::exists(root / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(root / "pwned2"));
}

}  // namespace
}  // namespace velmo
