/*
 * Works out where settings and per-user data live from the program directory, the environment
 * variables and the portable flag on disk. Both lookups try an XDG variable, then HOME, then a
 * fallback, and app_data_dir checks portable mode before all of these. The paths are only
 * computed; no directory is created here.
 */
#include "storage/data_dir.hpp"

#include "platform/process_info.hpp"
#include "velmo/build_settings.hpp"

#include <cstdlib>
#include <system_error>

namespace velmo::storage {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> env_dir(const PathEnvironment& env, const char* name) {
  auto value = env.getenv(name);
  // An empty or relative XDG variable is to be ignored, as the base directory rules say.
  if (!value || value->empty() || !fs::path(*value).is_absolute()) return std::nullopt;
  return fs::path(*value);
}

}  // namespace

PathEnvironment PathEnvironment::current() {
  return {platform::program_dir(), [](const char* name) -> std::optional<std::string> {
            const char* v = std::getenv(name);
            return v ? std::optional<std::string>(v) : std::nullopt;
          }};
}

bool portable_mode(const PathEnvironment& env) {
  std::error_code ec;
  // The error_code overload makes a flag that cannot be examined count as off instead of throwing.
  return fs::is_regular_file(env.program_dir / "portable.flag", ec);
}

fs::path app_data_dir(const PathEnvironment& env) {
  if (portable_mode(env)) return env.program_dir / "data";
  if (auto config = env_dir(env, "XDG_CONFIG_HOME")) return *config / "VelmoPendix";
  if (auto home = env_dir(env, "HOME")) return *home / ".config" / "VelmoPendix";
  return env.program_dir;
}

fs::path local_data_dir(const PathEnvironment& env) {
  const std::string app_id(settings::kAppId);
  if (auto data = env_dir(env, "XDG_DATA_HOME")) return *data / app_id;
  if (auto home = env_dir(env, "HOME")) return *home / ".local" / "share" / app_id;
  // The last resort when neither variable is usable; temp_directory_path throws if there is no
  // valid temporary directory.
  return fs::temp_directory_path() / app_id;
}

}  // namespace velmo::storage
