// What a screen reader finds in the real window: the accessibility tree is walked
// over AT-SPI by a separate process while the window runs, connected to a real
// inspircd with a second user in the channel. Every control has a German name
// and its right role, the chat log's rows read as text, and the walk fails on
// an unnamed control.
#include "support/irc_peers.hpp"
#include "support/web_view_calls.hpp"
#include "support/window_suite.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace velmo::shell {
namespace {

using test::call;
using test::spin_until;

struct Walk {
  bool passed = false;
  std::string output;
};

// The walk's own process answers nothing: the window's main loop must keep
// turning meanwhile, since every question of the walk is answered by it.
Walk walk_tree(const Json& expect) {
  const std::string pid = std::to_string(getpid());
  const std::string spec = expect.dump();
  const char* argv[] = {"/usr/bin/python3", VELMO_A11Y_WALK, pid.c_str(), spec.c_str(), nullptr};
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_newv(
      argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE), &error);
  if (!process) {
    Walk failed{false, error->message};
    g_error_free(error);
    return failed;
  }
  struct Wait {
    bool done = false;
    Walk walk;
  } wait;
  g_subprocess_communicate_utf8_async(
      process, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        char* out = nullptr;
        GError* failure = nullptr;
        auto* child = G_SUBPROCESS(source);
        if (g_subprocess_communicate_utf8_finish(child, result, &out, nullptr, &failure)) {
          w->walk.output = out ? out : "";
          w->walk.passed = g_subprocess_get_successful(child);
        } else {
          w->walk.output = failure->message;
          g_error_free(failure);
        }
        g_free(out);
        w->done = true;
      },
      &wait);
  const bool finished = spin_until([&] { return wait.done; }, std::chrono::seconds(50));
  if (!finished) {
    g_subprocess_force_exit(process);
    spin_until([&] { return wait.done; });
    wait.walk.passed = false;
    wait.walk.output += "\nthe walk did not finish";
  }
  g_object_unref(process);
  return wait.walk;
}

// A key press and release handed to GTK's event loop for the web view's window,
// as a keyboard's would be; the page hears them through WebKit as typed keys.
void press_key_in(GtkWidget* widget, guint keyval, GdkModifierType modifiers) {
  GdkWindow* target = gtk_widget_get_window(widget);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(target)));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(target)), keyval, &keys, &count);
  for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(target));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    event->key.hardware_keycode = count > 0 ? keys[0].keycode : 0;
    gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

class A11yWindowTest : public test::WindowSuite<> {
 protected:
  static void SetUpTestSuite() {
    if (!open_window([](Program& program) {
          test::write_text(program.dir / "config/VelmoPendix/config.json",
                           R"({"directNick": "velmo", "directAutoConnect": false})");
        }))
      return;
    server_ = new test::Inspircd;
    bob_ = new test::IrcUser(server_->port(), "bob");
    bob_->send("JOIN #garten");
    ASSERT_TRUE(bob_->expect(" 366 "));
    const std::string connect = "await window.__VELMO_IPC__.invoke('connect_irc', {config: {host: '127.0.0.1', port: " +
                                std::to_string(server_->port()) +
                                ", nick: 'velmo', channel: '#garten', use_ssl: false}}); return 'ok'";
    ASSERT_EQ(call(view(), connect), "ok");
    ASSERT_TRUE(spin_until(
        [] { return call(view(), "return String(document.querySelectorAll('#userList .user-item').length)") == "2"; }));
    bob_->send("PRIVMSG #garten :hallo zurück, velmo");
    ASSERT_TRUE(spin_until([] {
      return call(view(),
                  "return String(document.getElementById('chatContainer').textContent.includes('hallo zurück'))") ==
             "true";
    }));
  }

  static void TearDownTestSuite() {
    delete bob_;
    bob_ = nullptr;
    WindowSuite::TearDownTestSuite();
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    WindowSuite::SetUp();
    if (!server_) GTEST_SKIP() << "no server";
  }

  static void press_key(guint keyval, GdkModifierType modifiers) {
    press_key_in(GTK_WIDGET(view()), keyval, modifiers);
  }

  static inline test::Inspircd* server_ = nullptr;
  static inline test::IrcUser* bob_ = nullptr;
};

TEST_F(A11yWindowTest, TheMainWindowReadsWithNamesRolesAndTheChatText) {
  // Time, nick and text of a line from the other user, as one row of the log.
  const Json expect = Json::parse(R"({
    "controls": [["Optionen", "push button"], ["Senden", "push button"], ["Stream", "toggle button"],
                 ["Position", "toggle button"], ["Nachricht", "entry"], ["Kanal beitreten", "push button"],
                 ["Stumm", "toggle button"], ["Emotes & GIFs öffnen", "push button"], ["velmo", "push button"],
                 ["bob, Benutzeroptionen öffnen", "push button"], ["Schriftgröße im Chat", "combo box"]],
    "distinct": ["Ton einschalten"],
    "log_rows": ["^\\d\\d:\\d\\d\\s+@?bob:?\\s+hallo zurück, velmo$"]
  })");
  const Walk walk = walk_tree(expect);
  EXPECT_TRUE(walk.passed) << walk.output;
}

TEST_F(A11yWindowTest, TheSettingsSayWhichSectionIsOpen) {
  call(view(), "document.getElementById('btnSettings').click(); return ''");
  call(view(), "document.querySelector('[data-tab-target=\"secGeneral\"]').click(); return ''");
  const Walk walk =
      walk_tree(Json::parse(R"({"selected_tab": "Allgemein", "controls": [["Schließen", "push button"]]})"));
  call(view(), "document.getElementById('btnCloseSettingsModal').click(); return ''");
  EXPECT_TRUE(walk.passed) << walk.output;
}

// The keys that open a context menu open a focused user row's menu in the real
// web view, as typed on the X server.
TEST_F(A11yWindowTest, TheMenuKeysOpenAUserRowsMenu) {
  struct Key {
    const char* name;
    guint keyval;
    GdkModifierType modifiers;
  };
  for (const Key key : {Key{"Shift+F10", GDK_KEY_F10, GDK_SHIFT_MASK}, Key{"Menu", GDK_KEY_Menu, GdkModifierType{}}}) {
    SCOPED_TRACE(key.name);
    gtk_widget_grab_focus(GTK_WIDGET(view()));
    call(view(), "document.querySelector('#userList .user-item[data-nick=\"bob\"]').focus(); return ''");
    press_key(key.keyval, key.modifiers);
    EXPECT_TRUE(spin_until(
        [] { return call(view(), "return String(!document.getElementById('userContextMenu').hidden)") == "true"; }));
    EXPECT_EQ(call(view(), "return document.getElementById('ctxUserNick').textContent"), "bob");
    call(view(), "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true})); return ''");
    EXPECT_TRUE(spin_until(
        [] { return call(view(), "return String(document.getElementById('userContextMenu').hidden)") == "true"; }));
  }
}

// The walk is only worth its pass if it finds a fault: a control without a name
// added to the page fails it, and names that control.
TEST_F(A11yWindowTest, AnUnnamedControlFailsTheWalk) {
  call(view(),
       "const b = document.createElement('button'); b.id = 'unnamedProbe'; b.type = 'button';"
       "document.querySelector('.input-bar').append(b); return ''");
  const Walk walk = walk_tree(Json::object());
  call(view(), "document.getElementById('unnamedProbe').remove(); return ''");
  EXPECT_FALSE(walk.passed) << walk.output;
  EXPECT_NE(walk.output.find("unnamed control: push button"), std::string::npos) << walk.output;
}

}  // namespace
}  // namespace velmo::shell
