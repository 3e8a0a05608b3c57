#include "shell/stream_decoder_commands.hpp"

#include "bootstrap/web_view_check.hpp"
#include "shell/stream_decoders.hpp"

#include <gst/gst.h>

#include <memory>
#include <mutex>

namespace velmo::shell {

namespace {

Json decoder_state(const std::vector<std::string>& missing) {
  return Json{{"missing", missing}, {"text", missing_decoder_text(missing)}};
}

}  // namespace

void register_stream_decoder_commands(app::App& app, std::function<std::vector<std::string>()> missing_decoders) {
  if (!missing_decoders) {
    missing_decoders = [rescan = false]() mutable {
      // After the first look, a look follows an installation: read the plugins anew.
      if (rescan) gst_update_registry();
      rescan = true;
      return missing_stream_decoders();
    };
  }
  // Both commands share the look-up; the blocking pool may run them at once.
  auto look_up = [missing_decoders, mutex = std::make_shared<std::mutex>()] {
    std::lock_guard lock(*mutex);
    return missing_decoders();
  };
  app.commands().add("get_stream_decoders", [&app, look_up](Args&) -> Job {
    return [&app, look_up]() -> asio::awaitable<Outcome> {
      auto look = [look_up] { return look_up(); };
      const auto missing = co_await run_blocking(app.runtime().blocking(), std::move(look));
      co_return Outcome::ok(decoder_state(missing));
    };
  });

  app.commands().add("install_stream_decoders", [&app, look_up](Args&) -> Job {
    return [&app, look_up]() -> asio::awaitable<Outcome> {
      // The service asks the user and may take minutes: the blocking pool waits for it.
      auto install = [look_up]() -> Outcome {
        const auto missing = look_up();
        if (missing.empty()) return Outcome::ok(decoder_state(missing));
        const bootstrap::PackageKitResult result = bootstrap::install_gstreamer_resources(decoder_resources(missing));
        const auto still = look_up();
        if (!still.empty()) {
          std::string packages;
          for (const auto& name : kDecoderPackages) packages += " " + name;
          return Outcome::fail("Die Decoder konnten nicht installiert werden. " +
                               (result.outcome == bootstrap::PackageKitResult::Outcome::installed
                                    ? std::string("Sie wurden danach nicht gefunden.")
                                    : bootstrap::install_failure_reason("Die Decoder", result)) +
                               " Alternativ im Terminal: sudo apt install" + packages);
        }
        // The page's media run in WebKit's own process, which reads its decoders once.
        return Outcome::ok(Json{{"missing", Json::array()},
                                {"text",
                                 "Die Decoder sind installiert. Der Livestream spielt nach einem Neustart "
                                 "von VelmoChat."}});
      };
      co_return co_await run_blocking(app.runtime().blocking(), std::move(install));
    };
  });
}

}  // namespace velmo::shell
