/*
 * Checks which directories are chosen for settings and for local data, given a program folder and
 * a set of variables. The variables come from a map instead of the process environment, so the
 * results do not depend on the machine. A flag file in the program folder switches to portable
 * mode.
 */
#include "storage/data_dir.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>

namespace velmo::storage {
namespace {

namespace fs = std::filesystem;

// A name missing from the map gives nullopt while an empty value gives an empty string, so tests
// can tell unset from empty.
PathEnvironment environment(const fs::path& program_dir, std::map<std::string, std::string> vars) {
  return {program_dir, [vars](const char* name) -> std::optional<std::string> {
            const auto it = vars.find(name);
            return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
          }};
}

TEST(DataDir, FollowsTheDirectoryRules) {
  // Holds no flag file, so every case below runs outside portable mode.
  test::TempDir program;
  struct Case {
    const char* name;
    std::map<std::string, std::string> vars;
    fs::path want;
  };
  const Case cases[] = {
      {"config home wins", {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/VelmoPendix"},
      {"home when config home unset", {{"HOME", "/home/u"}}, "/home/u/.config/VelmoPendix"},
      {"relative config home is ignored", {{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}}, "/h/.config/VelmoPendix"},
      {"empty config home is ignored", {{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/h/.config/VelmoPendix"},
      {"neither set: program directory", {}, program.path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app_data_dir(environment(program.path(), c.vars)), c.want);
  }
}

TEST(DataDir, PortableOnlyForARegularFlagFile) {
  test::TempDir program;
  const auto env = environment(program.path(), {{"XDG_CONFIG_HOME", "/cfg"}});

  // A directory of the right name must not count as the flag.
  fs::create_directory(program / "portable.flag");
  EXPECT_FALSE(portable_mode(env));
  EXPECT_EQ(app_data_dir(env), "/cfg/VelmoPendix");

  fs::remove(program / "portable.flag");
  // An empty file is enough: its presence matters, not its content.
  test::write_text(program / "portable.flag", "");
  EXPECT_TRUE(portable_mode(env));
  EXPECT_EQ(app_data_dir(env), program / "data");

  // Read anew each time: removing the flag switches back at once.
  fs::remove(program / "portable.flag");
  EXPECT_EQ(app_data_dir(env), "/cfg/VelmoPendix");
}

TEST(DataDir, LocalDataNeverInsideThePortableFolder) {
  test::TempDir program;
  test::write_text(program / "portable.flag", "");
  const auto env = environment(program.path(), {{"XDG_DATA_HOME", "/data"}, {"HOME", "/h"}});
  // Only the parent is compared, which leaves the directory's own name open. XDG_DATA_HOME wins
  // over HOME here.
  EXPECT_EQ(local_data_dir(env).parent_path(), "/data");
  EXPECT_EQ(local_data_dir(environment(program.path(), {{"HOME", "/h"}})).parent_path(), "/h/.local/share");
}

}  // namespace
}  // namespace velmo::storage
