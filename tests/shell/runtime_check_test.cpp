// The start-up check of the web view against a PackageKit service on a private
// session bus; the boxes are answered by the test.
#include "shell/runtime_check.hpp"
#include "shell/stream_decoder_commands.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/test_desktop.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace velmo::shell {
namespace {

// Both methods take a number, a list of names and a string, which on_call unpacks as "(uass)".
// Neither declares an output, so a successful reply is empty.
constexpr const char* kInterface = R"(
<node>
  <interface name="org.freedesktop.PackageKit.Modify">
    <method name="InstallPackageNames">
      <arg type="u" direction="in"/><arg type="as" direction="in"/><arg type="s" direction="in"/>
    </method>
    <method name="InstallGStreamerResources">
      <arg type="u" direction="in"/><arg type="as" direction="in"/><arg type="s" direction="in"/>
    </method>
  </interface>
</node>)";

// One recorded request: the D-Bus method name and the list passed as its second argument.
struct Call {
  std::string method;
  std::vector<std::string> names;
};

// PackageKit's session service as far as the program uses it: it records each
// call and answers as the test says (success, or a D-Bus error); it can also
// be absent from the bus.
class FakePackageKit {
 public:
  // The bus must be up before the thread starts, because serve() asks it for its address. The
  // constructor returns only once the service can be called.
  FakePackageKit() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);  // also points DBUS_SESSION_BUS_ADDRESS at it
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    // Waits for serve() to set loop_ and connection_ and to request the name. The predicate covers
    // a notification sent before the wait began, and the mutex makes those pointers visible to
    // this thread.
    changed_.wait(lock, [&] { return ready_; });
  }
  ~FakePackageKit() {
    // Quit from inside the loop: a quit before the loop has started running would
    // be forgotten by g_main_loop_run, and the join would wait for ever.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    // Attaching takes a reference of its own, so ours is dropped on the next line. The source
    // belongs to the service thread's context and therefore runs there.
    g_source_attach(quit, g_main_loop_get_context(loop_));
    g_source_unref(quit);
    // serve() closes its bus connection after the loop ends, so the thread has to finish before
    // the bus is stopped.
    thread_.join();
    g_test_dbus_stop(bus_);
  }

  // Empty: the call succeeds; else the D-Bus error name and message it fails with.
  void answer(std::string error_name, std::string message = {}) {
    // Tests set the answer on their own thread while on_call reads it on the service thread.
    std::lock_guard lock(mutex_);
    error_name_ = std::move(error_name);
    error_message_ = std::move(message);
  }
  // The action runs on the service thread before the reply is sent, so its effect is in place when
  // the caller sees success. Anything it shares with the test must be fit for use from two
  // threads.
  void on_success(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    on_success_ = std::move(action);
  }
  // Gives up or takes back the service's name on the bus.
  void set_present(bool present) {
    // Only the name comes and goes; the object stays registered on the connection. Requesting a
    // name already held, or releasing one not held, is reported in the reply and is no D-Bus
    // error, so a test may ask for either state at any time. The call works from the test thread
    // too, as GDBus receives replies on a worker thread of its own.
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", present ? "RequestName" : "ReleaseName",
                                                  present ? g_variant_new("(su)", "org.freedesktop.PackageKit", 4u)
                                                          : g_variant_new("(s)", "org.freedesktop.PackageKit"),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  std::vector<Call> calls() {
    // Returns a copy made under the lock, which stays unchanged when later calls arrive.
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Forgets the calls and goes back to answering with success. Presence on the bus is left alone,
  // so callers set it separately with set_present().
  void reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    error_name_.clear();
    on_success_ = nullptr;
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers method calls to the context that was the thread's default at registration.
    // Without this step on_call would be queued for the global context, which this loop does not
    // run.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    // A private connection to the test bus. The message-bus flag makes GDBus register with the bus
    // daemon, which is needed before a name can be requested.
    connection_ =
        g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus_),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakePackageKit::on_call, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a client that finds the name also
    // finds the methods. The pointer to this object comes back as on_call's last argument.
    g_dbus_connection_register_object(connection_, "/org/freedesktop/PackageKit", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    set_present(true);
    {
      // Set last and under the lock, since the waiting constructor takes it as leave to use loop_
      // and connection_.
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
    // Blocks here, handling calls, until the destructor's idle source quits the loop. What follows
    // undoes the setup on the same thread.
    g_main_loop_run(loop_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakePackageKit*>(data);
    // Filled under the lock but run after its release, so an action may itself use the locking
    // methods of this class without a deadlock.
    std::function<void()> action;
    {
      std::lock_guard lock(self->mutex_);
      Call call{method, {}};
      GVariantIter* names = nullptr;
      const gchar* name = nullptr;
      // The null pointers skip the number and the last string. The iterator is newly allocated and
      // must be freed, while "&s" lends each name, which push_back copies.
      g_variant_get(parameters, "(uass)", nullptr, &names, nullptr);
      while (g_variant_iter_next(names, "&s", &name)) call.names.push_back(name);
      g_variant_iter_free(names);
      // Recorded before the answer is chosen, so calls that fail are counted as well.
      self->calls_.push_back(call);
      if (!self->error_name_.empty()) {
        // An error answer ends the call here, and the success action does not run.
        g_dbus_method_invocation_return_dbus_error(invocation, self->error_name_.c_str(), self->error_message_.c_str());
        return;
      }
      action = self->on_success_;
    }
    if (action) action();
    // A null value stands for the empty result that the interface declares.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GTestDBus* bus_ = nullptr;
  // loop_ and connection_ are set by the service thread before ready_ and are not reassigned
  // afterwards, which is why they are read without the lock.
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
  // Guards ready_, the prepared answer, the success action and the recorded calls.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::string error_name_, error_message_;
  std::function<void()> on_success_;
  std::vector<Call> calls_;
};

// One message shown to the user. Questions and notices go into the same list, so the tests can
// check their order.
struct Box {
  BoxKind kind;
  std::string text;
};

// The check as the program runs it, with the real package service client; the
// web view is missing until `installed` turns true, and the user answers `yes`.
struct Scripted {
  // Atomic because a success action sets it on the service thread while the probe reads it on
  // another.
  std::atomic<bool> installed{false};
  bool yes = true;
  int probes = 0;
  std::vector<Box> boxes;

  // Each callback records what it was asked before it answers. check.install stays unset here, so
  // the default installer reaches the service on the private bus.
  bool run() {
    RuntimeCheck check;
    check.web_view_present = [this] {
      ++probes;
      return installed.load();
    };
    check.ask = [this](const std::string& text) {
      boxes.push_back({BoxKind::question, text});
      return yes;
    };
    check.tell = [this](BoxKind kind, const std::string& text) { boxes.push_back({kind, text}); };
    return ensure_web_view_runtime(check);
  }
};

class RuntimeCheckTest : public ::testing::Test {
 protected:
  // One bus and one service serve the whole suite; SetUp() resets what an earlier test left
  // behind.
  static void SetUpTestSuite() { service_ = new FakePackageKit; }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    // Calls, error and action are cleared and the name is claimed again, as a test may have ended
    // with the service absent.
    service_->reset();
    service_->set_present(true);
  }
  static inline FakePackageKit* service_ = nullptr;
};

const std::string kQuestion =
    "Für VelmoChat wird die Komponente „WebKitGTK“ benötigt. Sie ist auf diesem PC nicht (mehr) installiert.\n\n"
    "Soll VelmoChat sie jetzt über die Paketverwaltung installieren? Das dauert meist unter einer Minute; das System "
    "fragt eventuell nach Administratorrechten. Danach startet VelmoChat automatisch.";

TEST_F(RuntimeCheckTest, APresentWebViewAsksNothing) {
  Scripted s;
  s.installed = true;
  EXPECT_TRUE(s.run());
  EXPECT_TRUE(s.boxes.empty());
  EXPECT_TRUE(service_->calls().empty());
}

TEST_F(RuntimeCheckTest, YesInstallsTheWebViewPackagesAndProbesAgain) {
  Scripted s;
  // The web view turns up only through the service's success action, so a true result proves that
  // the request arrived.
  service_->on_success([&] { s.installed = true; });
  EXPECT_TRUE(s.run());
  ASSERT_EQ(s.boxes.size(), 1u);
  EXPECT_EQ(s.boxes[0].kind, BoxKind::question);
  EXPECT_EQ(s.boxes[0].text, kQuestion);
  const auto calls = service_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "InstallPackageNames");
  EXPECT_EQ(calls[0].names, std::vector<std::string>{"libwebkit2gtk-4.1-0"});
  // One probe before the question and one after the installation.
  EXPECT_EQ(s.probes, 2);
}

TEST_F(RuntimeCheckTest, NoShowsTheDeclinedBoxAndInstallsNothing) {
  Scripted s;
  s.yes = false;
  EXPECT_FALSE(s.run());
  ASSERT_EQ(s.boxes.size(), 2u);
  EXPECT_EQ(s.boxes[1].kind, BoxKind::declined);
  EXPECT_EQ(s.boxes[1].text,
            "VelmoChat kann ohne WebKitGTK nicht starten.\n\n"
            "Du kannst die Komponente auch über die Paketverwaltung installieren (Paket „libwebkit2gtk-4.1-0“).");
  // The refusal must end the matter before the package service is contacted.
  EXPECT_TRUE(service_->calls().empty());
}

TEST_F(RuntimeCheckTest, AnInstallationThatDidNotHelpShowsTheFailedBoxWithItsReason) {
  struct Row {
    const char* name;
    std::string error;  // empty: the call succeeds but the web view stays missing
    bool present;
    std::string reason;
  };
  // The failed row passes the service's own message on to the user, whereas the cancelled row gets
  // the same message and must show its fixed text instead. The last two rows have no error and
  // differ only in whether the service is on the bus.
  const std::vector<Row> rows = {
      {"the service fails", "org.freedesktop.PackageKit.Modify.Failed", true,
       "Die Paketverwaltung meldet einen Fehler (Keine Verbindung zum Paketarchiv)."},
      {"the user cancels", "org.freedesktop.PackageKit.Modify.Cancelled", true,
       "Die Installation wurde abgebrochen oder nicht erlaubt."},
      {"no service on the bus", "", false, "Die Paketverwaltung (PackageKit) ist auf diesem PC nicht erreichbar."},
      {"installed, still missing", "", true, "WebKitGTK wurde nicht gefunden."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The fixture's SetUp() runs once per test, not per row, so the state is renewed here.
    service_->reset();
    service_->set_present(row.present);
    if (!row.error.empty()) service_->answer(row.error, "Keine Verbindung zum Paketarchiv");
    Scripted s;
    EXPECT_FALSE(s.run());
    ASSERT_EQ(s.boxes.size(), 2u);
    EXPECT_EQ(s.boxes[1].kind, BoxKind::failed);
    EXPECT_EQ(s.boxes[1].text, "WebKitGTK konnte nicht installiert werden.\n\n" + row.reason +
                                   "\n\nAlternativ die Pakete selbst über die Paketverwaltung installieren, zum "
                                   "Beispiel im Terminal:\nsudo apt install libwebkit2gtk-4.1-0");
    // Without a service on the bus there is nobody to record the request, hence zero.
    EXPECT_EQ(service_->calls().size(), row.present ? 1u : 0u);
    // The web view is looked for again after a failed installation as well, which the next test
    // relies on.
    EXPECT_EQ(s.probes, 2);
  }
}

TEST_F(RuntimeCheckTest, AFailureReportThatLeftAWorkingWebViewStartsTheProgram) {
  service_->answer("org.freedesktop.PackageKit.Modify.Failed", "Nachbearbeitung fehlgeschlagen");
  bool installed = false;
  RuntimeCheck check;
  check.web_view_present = [&] { return installed; };
  check.ask = [](const std::string&) { return true; };
  std::vector<Box> boxes;
  check.tell = [&](BoxKind kind, const std::string& text) { boxes.push_back({kind, text}); };
  // Replaces the default installer with a wrapper that still makes the real call and hands back
  // its failure. The second probe then finds the web view, and that must outweigh the reported
  // error: the program starts and no box appears.
  check.install = [&](const std::vector<std::string>& names) {
    const auto result = install_package_names(names);
    installed = true;  // the packages arrived although the service reports an error
    return result;
  };
  EXPECT_TRUE(ensure_web_view_runtime(check));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(service_->calls().size(), 1u);
}

TEST_F(RuntimeCheckTest, MissingDecodersAreOfferedAsGStreamerResources) {
  // decoder_resources turns the display names into GStreamer's resource strings, one for each name
  // and in the same order.
  const auto result = install_gstreamer_resources(decoder_resources({"H.264-Video", "AAC-Audio"}));
  EXPECT_EQ(result.outcome, PackageKitResult::Outcome::installed);
  const auto calls = service_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "InstallGStreamerResources");
  EXPECT_EQ(calls[0].names, (std::vector<std::string>{
                                "gstreamer|1.0|velmo-chat|H.264-Video-Decoder|decoder-video/x-h264",
                                "gstreamer|1.0|velmo-chat|AAC-Audio-Decoder|decoder-audio/mpeg, mpegversion=(int)4",
                            }));
  EXPECT_EQ(decoder_resources({"AAC-Audio"}).size(), 1u);
}

// GStreamer reads its registry once per process, so each look runs in a child.
std::string decoders_in_child(const std::function<void()>& prepare) {
  test::TempDir dir;
  // The child's result comes back through this file, as memory is not shared after the fork.
  const auto out = dir / "missing.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    // Runs in the child only, so its environment changes do not reach the test process. It has to
    // come before the first look, because GStreamer reads these variables when it starts.
    prepare();
    std::string text;
    // Each name ends in a semicolon: two missing decoders give "H.264-Video;AAC-Audio;", none
    // gives an empty string.
    for (const auto& name : missing_stream_decoders()) text += name + ";";
    test::write_text(out, text);
    // Leaves at once, without unwinding into the test runner or running exit handlers copied from
    // the parent.
    _exit(0);
  }
  int status = 0;
  // The file is complete only after the child has ended.
  waitpid(pid, &status, 0);
  return test::read_text(out);
}

TEST(StreamDecoders, AreFoundInGStreamersRegistryAndNamedWhenMissing) {
  test::TempDir empty;
  const std::string without = decoders_in_child([&] {
    setenv("GST_PLUGIN_SYSTEM_PATH_1_0", empty.path().c_str(), 1);
    setenv("GST_PLUGIN_PATH_1_0", empty.path().c_str(), 1);
    // A registry file of its own is needed besides the empty plugin folders, so that no cached
    // plugin list is used.
    setenv("GST_REGISTRY_1_0", (empty / "registry.bin").c_str(), 1);
  });
  EXPECT_EQ(without, "H.264-Video;AAC-Audio;");
  EXPECT_EQ(missing_decoder_text({"H.264-Video", "AAC-Audio"}),
            "Für den Livestream fehlen Decoder für H.264-Video und AAC-Audio. Sie lassen sich über die "
            "Paketverwaltung nachinstallieren.");
  // This machine has the stream's decoders (the setup script installs them).
  test::TempDir registry;
  // Only the registry is redirected; the plugin paths keep their usual values, so the installed
  // plugins are scanned afresh.
  EXPECT_EQ(decoders_in_child([&] { setenv("GST_REGISTRY_1_0", (registry / "registry.bin").c_str(), 1); }), "");
}

// The stream area's two commands where the decoders are missing: they are named,
// and the installation asks the package service for exactly those, looks again
// and reports what it found.
TEST_F(RuntimeCheckTest, TheStreamAreasCommandsOfferTheMissingDecoders) {
  struct Row {
    const char* name;
    bool arrive;  // the decoders are there after the installation
    std::string want;
  };
  const std::vector<Row> rows = {
      {"installed", true,
       R"({"missing":[],"text":"Die Decoder sind installiert. Der Livestream spielt nach einem Neustart von VelmoChat."})"},
      {"still missing", false,
       "error: Die Decoder konnten nicht installiert werden. Sie wurden danach nicht gefunden. Alternativ im "
       "Terminal: sudo apt install gstreamer1.0-libav gstreamer1.0-plugins-bad"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    service_->reset();
    // Shared with the success action on the service thread. It is declared before app, so it
    // outlives the commands that refer to it.
    std::atomic<bool> installed{false};
    if (row.arrive) service_->on_success([&] { installed = true; });
    test::RecordingSink sink;
    test::TempDir home;
    app::App app(sink, test::private_desktop(home.path()));
    // The lookup is replaced by one that follows the flag, so the second look after the
    // installation can differ from the first without touching GStreamer.
    register_stream_decoder_commands(app, [&]() -> std::vector<std::string> {
      if (installed) return {};
      return {"H.264-Video", "AAC-Audio"};
    });
    // Turns the callback-style invoke into a blocking call: the promise is filled by the callback
    // and get() waits for it. Errors get the prefix "error: ", so one string comparison covers
    // both kinds of result.
    auto call = [&](std::string_view name) {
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
    // Counted after both commands, so the single call also shows that merely asking for the
    // decoders installs nothing.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "InstallGStreamerResources");
    EXPECT_EQ(calls[0].names, decoder_resources({"H.264-Video", "AAC-Audio"}));
  }
}

}  // namespace
}  // namespace velmo::shell
