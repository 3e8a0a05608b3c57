/*
 * Saves and loads the configuration through the application's command table in a temporary
 * desktop: loading fails before the first save, and afterwards the same text comes back although
 * the password is not readable in the file.
 */
#include "app/app.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/test_desktop.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <future>

namespace velmo::storage {
namespace {

// Blocks until the answer is in, which also keeps the promise alive for the callback that refers
// to it.
Outcome invoke(app::App& app, std::string_view command, const Json& args) {
  std::promise<Outcome> done;
  app.invoke(command, args, [&done](Outcome o) { done.set_value(std::move(o)); });
  return done.get_future().get();
}

// The page's view: both commands through the table, in a desktop of the test's
// own with the password key in a file.
TEST(ConfigCommands, SaveAndLoadThroughTheCommandTable) {
  test::TempDir home;
  test::RecordingSink sink;
  app::App app(sink, test::private_desktop(home.path()));

  EXPECT_EQ(invoke(app, "load_app_config", Json::object()).error(), "Konfigurationsdatei existiert noch nicht.");
  // The spacing and line breaks matter, since the loaded text is compared character by character.
  const std::string text = "{\n  \"zncPass\": \"Kanarienvogel-5521\",\n  \"nick\": \"Eva\"\n}";
  const auto saved = invoke(app, "save_app_config", Json{{"configContent", text}});
  ASSERT_FALSE(saved.failed()) << saved.error();
  const auto path = home / "config/VelmoPendix/config.json";
  EXPECT_EQ(saved.value(), "Konfiguration gespeichert in: " + path.string());
  EXPECT_EQ(test::read_text(path).find("Kanarienvogel"), std::string::npos);
  EXPECT_EQ(invoke(app, "load_app_config", Json::object()).value(), text);
  // A save without configContent is refused.
  EXPECT_TRUE(invoke(app, "save_app_config", Json::object()).failed());
  EXPECT_TRUE(sink.events().empty());
}

}  // namespace
}  // namespace velmo::storage
