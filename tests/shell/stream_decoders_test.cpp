// The stream's decoders: looked up in GStreamer's registry, and offered through
// a PackageKit service on a private session bus.
#include "shell/stream_decoders.hpp"
#include "bootstrap/package_kit.hpp"
#include "shell/stream_decoder_commands.hpp"
#include "support/fake_package_kit.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/test_desktop.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>

namespace velmo::shell {
namespace {

using bootstrap::PackageKitResult;

using StreamDecoderServiceTest = test::PackageKitTest;

// Covers the path from display names to the D-Bus request: the names become resource strings, and
// the service must receive them unchanged and in order.
TEST_F(StreamDecoderServiceTest, MissingDecodersAreOfferedAsGStreamerResources) {
  const auto result = bootstrap::install_gstreamer_resources(decoder_resources({"H.264-Video", "AAC-Audio"}));
  EXPECT_EQ(result.outcome, PackageKitResult::Outcome::installed);
  const auto calls = service_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "InstallGStreamerResources");
  EXPECT_EQ(calls[0].names, (std::vector<std::string>{
                                "gstreamer|1.0|velmo-chat|H.264-Video-Decoder|decoder-video/x-h264",
                                "gstreamer|1.0|velmo-chat|AAC-Audio-Decoder|decoder-audio/mpeg, mpegversion=(int)4",
                            }));
  // A decoder that is not missing must not be requested along with the other.
  EXPECT_EQ(decoder_resources({"AAC-Audio"}).size(), 1u);
}

// GStreamer reads its registry once per process, so each look runs in a child.
std::string decoders_in_child(const std::function<void()>& prepare) {
  test::TempDir dir;
  // Parent and child share no memory after the fork, so the list of names travels through this
  // file.
  const auto out = dir / "missing.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    // The environment is changed in the child before GStreamer first looks at it, and the parent's
    // stays as it was.
    prepare();
    std::string text;
    // The semicolon after each name keeps the result unambiguous: an empty string means that
    // nothing is missing.
    for (const auto& name : missing_stream_decoders()) text += name + ";";
    test::write_text(out, text);
    // Ends the child here; returning would let it carry on with the remaining tests as a second
    // runner.
    _exit(0);
  }
  int status = 0;
  // Reading before the child has ended could find the file absent or half written.
  waitpid(pid, &status, 0);
  return test::read_text(out);
}

TEST(StreamDecoders, AreFoundInGStreamersRegistryAndNamedWhenMissing) {
  test::TempDir empty;
  const std::string without = decoders_in_child([&] {
    setenv("GST_PLUGIN_SYSTEM_PATH_1_0", empty.path().c_str(), 1);
    setenv("GST_PLUGIN_PATH_1_0", empty.path().c_str(), 1);
    // Empty plugin folders alone leave the cached registry in play, so the child is given a new
    // one.
    setenv("GST_REGISTRY_1_0", (empty / "registry.bin").c_str(), 1);
  });
  EXPECT_EQ(without, "H.264-Video;AAC-Audio;");
  EXPECT_EQ(missing_decoder_text({"H.264-Video", "AAC-Audio"}),
            "Für den Livestream fehlen Decoder für H.264-Video und AAC-Audio. Sie lassen sich über die "
            "Paketverwaltung nachinstallieren.");
  // This machine has the stream's decoders (the setup script installs them).
  test::TempDir registry;
  // Here the plugin folders stay as configured and only the cache is new, so the result reflects
  // the plugins now installed.
  EXPECT_EQ(decoders_in_child([&] { setenv("GST_REGISTRY_1_0", (registry / "registry.bin").c_str(), 1); }), "");
}

// The stream area's two commands where the decoders are missing: they are named,
// and the installation asks the package service for exactly those, looks again
// and reports what it found.
TEST_F(StreamDecoderServiceTest, TheStreamAreasCommandsOfferTheMissingDecoders) {
  struct Row {
    const char* name;
    bool arrive;  // the decoders are there after the installation
    std::string want;
  };
  // In both rows the service reports success. They differ only in whether the decoders are found
  // afterwards, and that second look decides the answer.
  const std::vector<Row> rows = {
      {"installed", true,
       R"({"missing":[],"text":"Die Decoder sind installiert. Der Livestream spielt nach einem Neustart von VelmoChat."})"},
      {"still missing", false,
       "error: Die Decoder konnten nicht installiert werden. Sie wurden danach nicht gefunden. Alternativ im "
       "Terminal: sudo apt install gstreamer1.0-libav gstreamer1.0-plugins-bad"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the calls and the success action of the row before, which would otherwise set a flag
    // that no longer exists.
    service_->reset();
    // Atomic, as the service may set it on another thread than the one running the lookup.
    std::atomic<bool> installed{false};
    if (row.arrive) service_->on_success([&] { installed = true; });
    test::RecordingSink sink;
    test::TempDir home;
    app::App app(sink, test::private_desktop(home.path()));
    // Stands in for the registry lookup and reads the flag anew each time: two names before the
    // installation, none once it has worked.
    register_stream_decoder_commands(app, [&]() -> std::vector<std::string> {
      if (installed) return {};
      return {"H.264-Video", "AAC-Audio"};
    });
    auto call = [&](std::string_view name) {
      // The promise lives on this stack frame, and get() keeps the frame alive until the callback
      // has delivered its outcome.
      std::promise<Outcome> answer;
      app.invoke(name, Json::object(), [&answer](Outcome o) { answer.set_value(std::move(o)); });
      const Outcome outcome = answer.get_future().get();
      return outcome.failed() ? "error: " + outcome.error() : dump_json(outcome.value());
    };
    EXPECT_EQ(call("get_stream_decoders"),
              R"({"missing":["H.264-Video","AAC-Audio"],"text":"Für den Livestream fehlen Decoder für H.264-Video und )"
              R"(AAC-Audio. Sie lassen sich über die Paketverwaltung nachinstallieren."})");
    EXPECT_EQ(call("install_stream_decoders"), row.want);
    const auto calls = service_->calls();
    // One request for the two commands together: the query makes none, and the installation does
    // not repeat its own.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "InstallGStreamerResources");
    EXPECT_EQ(calls[0].names, decoder_resources({"H.264-Video", "AAC-Audio"}));
  }
}

}  // namespace
}  // namespace velmo::shell
