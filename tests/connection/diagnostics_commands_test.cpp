#include "app/app.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/test_desktop.hpp"
#include "velmo/build_settings.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <future>

namespace velmo::connection {
namespace {

Outcome invoke(app::App& app, std::string_view command, const Json& args = Json::object()) {
  std::promise<Outcome> done;
  app.invoke(command, args, [&done](Outcome o) { done.set_value(std::move(o)); });
  return done.get_future().get();
}

TEST(DiagnosticsCommands, SnapshotSwitchAndClearThroughTheCommandTable) {
  test::TempDir home;
  const auto data = home / "config" / "VelmoPendix";
  test::RecordingSink sink;
  {
    app::App app(sink, test::private_desktop(home.path()));
    ASSERT_FALSE(invoke(app, "set_connection_debug", Json{{"enabled", true}}).failed());
    app.diagnostics().record("TCP", "TCP verbunden.", false);

    test::write_text(data / "trusted-certificates.json", R"({"[irc.example]:6697": "AB:CD"})");
    const auto snapshot = invoke(app, "get_connection_diagnostics");
    ASSERT_FALSE(snapshot.failed()) << snapshot.error();
    const Json& s = snapshot.value();
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "path", "records", "trusted", "version"}));
    EXPECT_EQ(s["enabled"], true);
    EXPECT_EQ(s["path"], (data / "connection-debug.log").string());
    ASSERT_EQ(s["records"].size(), 2u);
    EXPECT_EQ(s["records"][0]["message"], "Debugmodus eingeschaltet.");
    EXPECT_EQ(s["trusted"], (Json{{"[irc.example]:6697", "AB:CD"}}));
    EXPECT_EQ(s["version"], std::string(settings::kVersion));

    test::write_text(data / "trusted-certificates.json", "[1, 2");
    const auto broken = invoke(app, "get_connection_diagnostics");
    ASSERT_TRUE(broken.failed());
    EXPECT_TRUE(broken.error().starts_with("Zertifikatsspeicher unlesbar: ")) << broken.error();

    ASSERT_FALSE(invoke(app, "clear_connection_diagnostics").failed());
    EXPECT_TRUE(app.diagnostics().records().empty());
    EXPECT_TRUE(app.diagnostics().debug_enabled());
    EXPECT_TRUE(invoke(app, "set_connection_debug", Json{{"enabled", "ja"}}).failed());
    ASSERT_FALSE(invoke(app, "set_connection_debug", Json{{"enabled", false}}).failed());
    EXPECT_FALSE(app.diagnostics().debug_enabled());
  }
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace velmo::connection
