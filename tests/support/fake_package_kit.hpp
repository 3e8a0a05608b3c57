// PackageKit's session service as far as the program uses it, on a private
// session bus of its own.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmo::test {

inline constexpr const char* kPackageKitInterface = R"(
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

struct Call {
  std::string method;
  std::vector<std::string> names;
};

// It records each call and answers as the test says (success, or a D-Bus
// error); it can also be absent from the bus.
class FakePackageKit {
 public:
  FakePackageKit() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);  // also points DBUS_SESSION_BUS_ADDRESS at it
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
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
    g_source_attach(quit, g_main_loop_get_context(loop_));
    g_source_unref(quit);
    thread_.join();
    g_test_dbus_stop(bus_);
  }

  // Empty: the call succeeds; else the D-Bus error name and message it fails with.
  void answer(std::string error_name, std::string message = {}) {
    std::lock_guard lock(mutex_);
    error_name_ = std::move(error_name);
    error_message_ = std::move(message);
  }
  void on_success(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    on_success_ = std::move(action);
  }
  // Gives up or takes back the service's name on the bus.
  void set_present(bool present) {
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", present ? "RequestName" : "ReleaseName",
                                                  present ? g_variant_new("(su)", "org.freedesktop.PackageKit", 4u)
                                                          : g_variant_new("(s)", "org.freedesktop.PackageKit"),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    calls_.clear();
    error_name_.clear();
    on_success_ = nullptr;
  }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    connection_ =
        g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus_),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kPackageKitInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakePackageKit::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/PackageKit", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    set_present(true);
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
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
    std::function<void()> action;
    {
      std::lock_guard lock(self->mutex_);
      Call call{method, {}};
      GVariantIter* names = nullptr;
      const gchar* name = nullptr;
      g_variant_get(parameters, "(uass)", nullptr, &names, nullptr);
      while (g_variant_iter_next(names, "&s", &name)) call.names.push_back(name);
      g_variant_iter_free(names);
      self->calls_.push_back(call);
      if (!self->error_name_.empty()) {
        g_dbus_method_invocation_return_dbus_error(invocation, self->error_name_.c_str(), self->error_message_.c_str());
        return;
      }
      action = self->on_success_;
    }
    if (action) action();
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GTestDBus* bus_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::string error_name_, error_message_;
  std::function<void()> on_success_;
  std::vector<Call> calls_;
};

// Tests that share one service: each starts with it on the bus and without calls.
class PackageKitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new FakePackageKit; }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    service_->reset();
    service_->set_present(true);
  }
  static inline FakePackageKit* service_ = nullptr;
};

}  // namespace velmo::test
