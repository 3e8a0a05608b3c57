/*
 * Answers get_app_version with a JSON record built anew for each call from the build's version,
 * the fixed name "linux" and the machine's architecture.
 */
#include "system/app_version.hpp"

#include "platform/process_info.hpp"
#include "velmo/build_settings.hpp"

namespace velmo::system {

Json app_version_record() {
  return Json{{"version", std::string(settings::kVersion)}, {"os", "linux"}, {"arch", platform::machine_arch()}};
}

void register_version_commands(CommandTable& table) {
  table.add("get_app_version", [](Args&) -> Job {
    return []() -> asio::awaitable<Outcome> { co_return Outcome::ok(app_version_record()); };
  });
}

}  // namespace velmo::system
