/*
 * Calls the app's commands by name and checks the answers that come back through a callback. The
 * fixture sets the environment first and only then builds the app, so the commands work with the
 * temporary data folder and the dead bus address. Refused input comes back as a failed Outcome,
 * while a toast that cannot be shown leaves its trace in the diagnostics.
 */
#include "app/app.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "system/notification_icon.hpp"
#include "velmo/build_settings.hpp"

#include <gtest/gtest.h>

#include <future>

#include <stdlib.h>

namespace velmo {
namespace {

using namespace std::chrono_literals;

// The real core with a desktop whose session bus cannot be reached, in a fresh
// per-user data folder.
class DesktopCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (data_ / "no-bus").string()).c_str(), 1);
    app_ = std::make_unique<app::App>(sink_, app::Desktop::real());
  }

  Outcome call(std::string_view name, const Json& args) {
    std::promise<Outcome> answer;
    auto future = answer.get_future();
    app_->invoke(name, args, [&answer](Outcome o) { answer.set_value(std::move(o)); });
    // The callback refers to the local promise, so this function may not return before the answer
    // is in. A timeout is only recorded here; get() then still waits.
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
  }

  test::TempDir data_;
  test::RecordingSink sink_;
  // Declared last, so it is destroyed first, while the sink it was given still exists.
  std::unique_ptr<app::App> app_;
};

TEST_F(DesktopCommandsTest, ToastFailureIsADiagnosticNeverAnError) {
  const Outcome outcome = call("show_toast", {{"title", "Hallo"}, {"body", "<b>Welt</b> & mehr"}});
  EXPECT_FALSE(outcome.failed());
  EXPECT_TRUE(outcome.value().is_null());

  // The command has answered already; its failure is reported as an event, so the records are read
  // only once one has arrived.
  ASSERT_TRUE(sink_.wait_for([](const auto& events) { return !events.empty(); }));
  const auto records = app_->diagnostics().records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].phase, "Benachrichtigung");
  EXPECT_EQ(records[0].message, "Desktop-Meldung fehlgeschlagen.");
  EXPECT_TRUE(records[0].error);
  // The icon was put in place before the desktop was asked.
  const auto icon = data_.path() / std::string(settings::kAppId) / "notifications" / "chat-icon.png";
  EXPECT_EQ(test::read_text(icon), system::chat_icon_png());
}

TEST_F(DesktopCommandsTest, OpenUrlRejectsBeforeAnythingStarts) {
  for (const char* url : {"mailto:a@b.c", "file:///etc/passwd", "https://a.b/x y", "https://a.b/\n"}) {
    SCOPED_TRACE(url);
    const Outcome outcome = call("open_url", {{"url", url}});
    EXPECT_TRUE(outcome.failed());
    EXPECT_EQ(outcome.error(), "Ungültiger Link");
  }
  EXPECT_TRUE(call("open_url", Json::object()).failed());
}

TEST_F(DesktopCommandsTest, InstalledFontsAreSortedAndUnique) {
  const Outcome outcome = call("get_installed_fonts", Json::object());
  ASSERT_FALSE(outcome.failed());
  const Json& fonts = outcome.value();
  ASSERT_TRUE(fonts.is_array());
  // fontconfig always has at least its fallback families on a Debian system with GTK.
  ASSERT_FALSE(fonts.empty());
  // A strict less-than between neighbours covers both claims: two equal names side by side would
  // fail it just as a wrong order would.
  for (std::size_t i = 1; i < fonts.size(); ++i)
    EXPECT_LT(fonts[i - 1].get<std::string>(), fonts[i].get<std::string>());
  for (const auto& family : fonts) {
    const auto name = family.get<std::string>();
    EXPECT_GE(name.size(), 2u);
    EXPECT_FALSE(name.ends_with(" Bold") || name.ends_with(" Italic")) << name;
  }
}

}  // namespace
}  // namespace velmo
