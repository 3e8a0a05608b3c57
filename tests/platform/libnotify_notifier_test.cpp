#include "platform/notifier.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmo::platform {
namespace {

constexpr const char* kInterface = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

struct Received {
  std::string app_name, icon, summary, body;
};

// A notification service on a private session bus: it records what it is asked
// to show; it can be told to refuse, and whether it reads markup.
class NotificationServer {
 public:
  NotificationServer() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);  // also points DBUS_SESSION_BUS_ADDRESS at it
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_; });
  }
  ~NotificationServer() {
    g_main_loop_quit(loop_);
    thread_.join();
    // libnotify keeps its bus connection for the life of the process, so the
    // daemon is stopped without waiting for that connection to go away (the
    // object's finalizer would wait for it).
    g_test_dbus_stop(bus_);
  }

  void set_markup(bool on) {
    std::lock_guard lock(mutex_);
    markup_ = on;
  }
  void set_refuse(bool on) {
    std::lock_guard lock(mutex_);
    refuse_ = on;
  }
  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* connection =
        g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus_),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {&NotificationServer::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    GVariant* reply =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<NotificationServer*>(data);
    std::lock_guard lock(self->mutex_);
    if (g_strcmp0(method, "GetCapabilities") == 0) {
      GVariantBuilder caps;
      g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
      g_variant_builder_add(&caps, "s", "body");
      if (self->markup_) g_variant_builder_add(&caps, "s", "body-markup");
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
    } else if (g_strcmp0(method, "GetServerInformation") == 0) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "velmo", "1", "1.2"));
    } else if (g_strcmp0(method, "Notify") == 0) {
      if (self->refuse_) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Notifications.Error.Refused",
                                                   "refused by the test");
        return;
      }
      const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, nullptr, &icon, &summary, &body, nullptr, nullptr,
                    nullptr);
      self->received_.push_back({app, icon, summary, body});
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  GTestDBus* bus_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool markup_ = true;
  bool refuse_ = false;
  std::vector<Received> received_;
};

class LibnotifyNotifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new NotificationServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    server_->set_markup(true);
    server_->set_refuse(false);
  }
  static inline NotificationServer* server_ = nullptr;
};

TEST_F(LibnotifyNotifierTest, ShowsPlainTextWithTheIcon) {
  auto notifier = make_libnotify_notifier("VelmoChat");
  const auto before = server_->received().size();
  EXPECT_EQ(notifier->show("Neue Nachricht", "<b>fett</b> & \"zitiert\"", "/tmp/ordner mit leer/chat-icon.png"),
            std::nullopt);
  const auto got = server_->received();
  ASSERT_EQ(got.size(), before + 1);
  EXPECT_EQ(got.back().app_name, "VelmoChat");
  EXPECT_EQ(got.back().summary, "Neue Nachricht");
  // The service reads markup, so the text arrives escaped and shows as written.
  EXPECT_EQ(got.back().body, "&lt;b&gt;fett&lt;/b&gt; &amp; &quot;zitiert&quot;");
  EXPECT_EQ(got.back().icon, "file:///tmp/ordner%20mit%20leer/chat-icon.png");
}

TEST_F(LibnotifyNotifierTest, ServiceWithoutMarkupGetsTheTextAsIs) {
  server_->set_markup(false);
  auto notifier = make_libnotify_notifier("VelmoChat");
  EXPECT_EQ(notifier->show("Titel", "a < b & c", "/tmp/chat-icon.png"), std::nullopt);
  EXPECT_EQ(server_->received().back().body, "a < b & c");
}

TEST_F(LibnotifyNotifierTest, RefusalIsReportedWithItsReason) {
  server_->set_refuse(true);
  auto notifier = make_libnotify_notifier("VelmoChat");
  const auto error = notifier->show("Titel", "Text", "/tmp/chat-icon.png");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("refused by the test"), std::string::npos) << *error;
}

}  // namespace
}  // namespace velmo::platform
