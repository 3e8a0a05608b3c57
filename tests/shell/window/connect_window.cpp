// The real window and page against a real inspircd, as a new listener meets the
// program: first start, a name, connected; the next start connects by itself; a
// server whose certificate the system does not trust is accepted through the
// certificate dialog and pinned for the next start.
#include "app/app.hpp"
#include "shell/app_window.hpp"
#include "shell/bridge.hpp"
#include "support/irc_peers.hpp"
#include "support/temp_dir.hpp"
#include "support/web_view_calls.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace velmo::shell {
namespace {

using test::call;
using test::spin_until;

// One run of the program: bridge, core and window, as the program builds them.
struct Program {
  PageBridge bridge;
  app::App app{bridge, app::Desktop::real()};
  AppWindow window{app, bridge};
};

class ConnectWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  }

  // Starts the program on the test's data and waits until the page has started.
  void start() {
    program_ = std::make_unique<Program>();
    register_window_commands(program_->app, program_->window);
    std::string error;
    ASSERT_TRUE(program_->window.set_up(error)) << error;
    ASSERT_TRUE(test::wait_for_page(view()));
    // The dialog's button bars stand once the settings are loaded and applied.
    ASSERT_TRUE(page_holds("!!document.querySelector('#settingsModal .segmented')"));
  }

  // Ends the connection the way the page does on unload, then the program.
  void stop(test::IrcUser& watcher, const std::string& nick) {
    js("window.__VELMO_IPC__.invoke('disconnect_irc'); return ''");
    EXPECT_TRUE(seen(watcher, ":" + nick + "!", "QUIT"));
    program_.reset();
  }

  WebKitWebView* view() const { return program_->window.view(); }

  // The server tab's lines, for failure messages.
  std::string server_lines() const {
    return js(
        "document.querySelector('#channelList [data-target=\"*server*\"]').click();"
        "await new Promise((r) => setTimeout(r, 300));"
        "return [...document.querySelectorAll('#chatContainer .msg-text')].map((e) => e.textContent).join('\\n')");
  }
  std::string js(const std::string& body) const { return call(view(), body); }

  bool page_holds(const std::string& expression) const {
    return spin_until([&] { return js("return String(" + expression + ")") == "true"; });
  }

  // Waits for a line with both texts while the window's main loop keeps running.
  static bool seen(test::IrcUser& user, const std::string& a, const std::string& b) {
    return spin_until([&] {
      const auto line = user.expect(a, std::chrono::milliseconds(20));
      return line && line->find(b) != std::string::npos;
    });
  }

  // Fills the connection form for the test server behind the bouncer form
  // (the direct target is the fixed radio host) and presses "Jetzt Verbinden".
  void connect_through_form(const std::string& nick, std::uint16_t port) {
    js("const set = (id, v) => { const el = document.getElementById(id); el.value = v;"
       "  el.dispatchEvent(new Event('input', {bubbles: true})); el.dispatchEvent(new Event('change', {bubbles: "
       "true})); };"
       "set('optConnection', 'znc'); set('zncHost', '127.0.0.1'); set('zncPort', '" +
       std::to_string(port) +
       "'); set('zncUser', 'hoerer'); set('zncPass', 'bouncer-geheim-42');"
       "document.getElementById('zncSsl').checked = false;"
       "set('directNick', " +
       Json(nick).dump() +
       "); document.getElementById('directAutoConnect').checked = true;"
       "document.getElementById('btnConnectNow').click(); return ''");
  }

  void type_and_send(const std::string& text) {
    js("const input = document.getElementById('chatInput'); input.focus();"
       "document.execCommand('insertText', false, " +
       Json(text).dump() +
       ");"
       "input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true, cancelable: true}));"
       "return ''");
  }

  test::TempDir dir_;
  std::unique_ptr<Program> program_;
};

const char* const kConnected = "document.getElementById('statusText').dataset.state === 'connected'";

TEST_F(ConnectWindowTest, FirstStartAsksForANameConnectsAndTheNextStartConnectsByItself) {
  test::Inspircd server;
  test::IrcUser bob(server.port(), "bob");
  bob.send("JOIN #garten");
  ASSERT_TRUE(bob.expect(" 366 "));

  start();
  // A new listener sees the server settings and the welcome; nothing connects.
  ASSERT_TRUE(
      page_holds("document.getElementById('settingsModal').open && "
                 "!document.getElementById('secServer').hidden && "
                 "document.activeElement.id === 'directNick'"));
  connect_through_form("Jörg Müller", server.port());
  ASSERT_TRUE(seen(bob, ":Joerg_Mueller!", "JOIN"));
  ASSERT_TRUE(page_holds(kConnected));
  EXPECT_EQ(js("return String(document.getElementById('settingsModal').open)"), "false");
  type_and_send("hallo vom ersten Start");
  EXPECT_TRUE(seen(bob, ":Joerg_Mueller!", "PRIVMSG #garten :hallo vom ersten Start"));

  // The form is stored with the bouncer password protected, never in the clear.
  const std::string config = test::read_text(dir_ / "config/VelmoPendix/config.json");
  EXPECT_NE(config.find("\"directNick\": \"Jörg Müller\""), std::string::npos) << config;
  EXPECT_NE(config.find("\"directAutoConnect\": true"), std::string::npos) << config;
  EXPECT_EQ(config.find("bouncer-geheim-42"), std::string::npos) << config;

  stop(bob, "Joerg_Mueller");
  start();
  ASSERT_TRUE(seen(bob, ":Joerg_Mueller!", "JOIN"));
  EXPECT_TRUE(page_holds(kConnected));
  EXPECT_EQ(js("return String(document.getElementById('settingsModal').open)"), "false");
  EXPECT_EQ(js("return document.getElementById('displayNick').textContent"), "Joerg_Mueller");
  stop(bob, "Joerg_Mueller");
}

// The start after an update of a connected program connects once, though the
// listener connects by hand: the mark the page saved before the installer took
// over is used up by it.
TEST_F(ConnectWindowTest, TheStartAfterAnUpdateOfAConnectedProgramConnectsAgain) {
  test::Inspircd server;
  test::IrcUser bob(server.port(), "bob");
  bob.send("JOIN #garten");
  ASSERT_TRUE(bob.expect(" 366 "));
  test::write_text(dir_ / "config/VelmoPendix/config.json",
                   R"({"directNick": "velmo", "directAutoConnect": false, "activeConnection": "znc",)"
                   R"( "zncHost": "127.0.0.1", "zncPort": )" +
                       std::to_string(server.port()) +
                       R"(, "zncSsl": false, "zncUser": "hoerer", "zncPass": "pw", "reconnectAfterUpdate": true})");

  start();
  ASSERT_TRUE(seen(bob, ":velmo!", "JOIN"));
  EXPECT_TRUE(page_holds(kConnected));
  EXPECT_TRUE(spin_until([&] {
    return test::read_text(dir_ / "config/VelmoPendix/config.json").find("reconnectAfterUpdate") == std::string::npos;
  })) << test::read_text(dir_ / "config/VelmoPendix/config.json");
  EXPECT_NE(test::read_text(dir_ / "config/VelmoPendix/config.json").find("\"directAutoConnect\": false"),
            std::string::npos);
  stop(bob, "velmo");
}

TEST_F(ConnectWindowTest, AnUntrustedCertificateIsTrustedThroughTheDialogAndPinnedForTheNextStart) {
  test::Inspircd server(/*with_tls=*/true);
  // The test CA trusts itself through SSL_CERT_FILE; without it the server's
  // certificate is one the system does not know, which needs the user's decision.
  unsetenv("SSL_CERT_FILE");
  test::IrcUser bob(server.port(), "bob");
  bob.send("JOIN #garten");
  ASSERT_TRUE(bob.expect(" 366 "));
  test::write_text(dir_ / "config/VelmoPendix/config.json",
                   R"({"directNick": "velmo", "directAutoConnect": true, "activeConnection": "znc",)"
                   R"( "zncHost": "127.0.0.1", "zncPort": )" +
                       std::to_string(server.tls_port()) +
                       R"(, "zncSsl": true, "zncUser": "hoerer", "zncPass": "pw"})");

  start();
  ASSERT_TRUE(page_holds("document.getElementById('connectionCertificate')?.open === true")) << server_lines();
  EXPECT_EQ(js("return document.querySelector('#certificateDetails dd').textContent"),
            "[127.0.0.1]:" + std::to_string(server.tls_port()));
  EXPECT_EQ(js("return String(document.getElementById('certificateTrust').disabled)"), "true");
  js("document.getElementById('certificateConfirm').click();"
     "document.getElementById('certificateTrust').click(); return ''");
  ASSERT_TRUE(seen(bob, ":velmo!", "JOIN"));
  EXPECT_TRUE(page_holds(kConnected));
  EXPECT_EQ(js("return String(document.getElementById('connectionCertificate').open)"), "false");

  stop(bob, "velmo");
  start();
  // Pinned: the next start connects without asking again.
  ASSERT_TRUE(seen(bob, ":velmo!", "JOIN"));
  EXPECT_TRUE(page_holds(kConnected));
  EXPECT_EQ(js("return String(document.getElementById('connectionCertificate').open)"), "false");
  stop(bob, "velmo");
}

}  // namespace
}  // namespace velmo::shell
