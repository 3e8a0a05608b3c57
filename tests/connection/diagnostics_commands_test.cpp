#include "core/core.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "velmo/build_settings.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <future>

namespace velmo::connection {
namespace {

Outcome invoke(Core& core, std::string_view command, const Json& args = Json::object()) {
  std::promise<Outcome> done;
  core.invoke(command, args, [&done](Outcome o) { done.set_value(std::move(o)); });
  return done.get_future().get();
}

TEST(DiagnosticsCommands, SnapshotSwitchAndClearThroughTheCommandTable) {
  test::TempDir home;
  ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
  const auto data = home / "VelmoPendix";
  test::RecordingSink sink;
  {
    Core core(sink);
    ASSERT_FALSE(invoke(core, "set_connection_debug", Json{{"enabled", true}}).failed());
    core.diagnostics().record("TCP", "TCP verbunden.", false);

    test::write_text(data / "trusted-certificates.json", R"({"[irc.example]:6697": "AB:CD"})");
    const auto snapshot = invoke(core, "get_connection_diagnostics");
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
    const auto broken = invoke(core, "get_connection_diagnostics");
    ASSERT_TRUE(broken.failed());
    EXPECT_TRUE(broken.error().starts_with("Zertifikatsspeicher unlesbar: ")) << broken.error();

    ASSERT_FALSE(invoke(core, "clear_connection_diagnostics").failed());
    EXPECT_TRUE(core.diagnostics().records().empty());
    EXPECT_TRUE(core.diagnostics().debug_enabled());
    EXPECT_TRUE(invoke(core, "set_connection_debug", Json{{"enabled", "ja"}}).failed());
    ASSERT_FALSE(invoke(core, "set_connection_debug", Json{{"enabled", false}}).failed());
    EXPECT_FALSE(core.diagnostics().debug_enabled());
  }
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace velmo::connection
