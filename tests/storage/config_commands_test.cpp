#include "core/core.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <future>

namespace velmo::storage {
namespace {

Outcome invoke(Core& core, std::string_view command, const Json& args) {
  std::promise<Outcome> done;
  core.invoke(command, args, [&done](Outcome o) { done.set_value(std::move(o)); });
  return done.get_future().get();
}

// The page's view: both commands through the table, with the process environment
// pointing at a fresh user and no keyring on the bus (set for every test program;
// this test names its own folders to find the file).
TEST(ConfigCommands, SaveAndLoadThroughTheCommandTable) {
  test::TempDir home;
  const std::string config_home = std::getenv("XDG_CONFIG_HOME"), data_home = std::getenv("XDG_DATA_HOME");
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  test::RecordingSink sink;
  Core core(sink);

  EXPECT_EQ(invoke(core, "load_app_config", Json::object()).error(), "Konfigurationsdatei existiert noch nicht.");
  const std::string text = "{\n  \"zncPass\": \"Kanarienvogel-5521\",\n  \"nick\": \"Eva\"\n}";
  const auto saved = invoke(core, "save_app_config", Json{{"configContent", text}});
  ASSERT_FALSE(saved.failed()) << saved.error();
  const auto path = home / "config/VelmoPendix/config.json";
  EXPECT_EQ(saved.value(), "Konfiguration gespeichert in: " + path.string());
  EXPECT_EQ(test::read_text(path).find("Kanarienvogel"), std::string::npos);
  EXPECT_EQ(invoke(core, "load_app_config", Json::object()).value(), text);
  EXPECT_TRUE(invoke(core, "save_app_config", Json::object()).failed());
  EXPECT_TRUE(sink.events().empty());
  ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
}

}  // namespace
}  // namespace velmo::storage
