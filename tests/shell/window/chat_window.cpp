// The real window and page against a real inspircd: a line typed into the input
// line reaches a second user, and that user's answer shows in the chat.
#include "support/irc_peers.hpp"
#include "support/web_view_calls.hpp"
#include "support/window_suite.hpp"

#include <gtest/gtest.h>

namespace velmo::shell {
namespace {

using test::call;
using test::spin_until;

class ChatWindowTest : public test::WindowSuite<> {
 protected:
  static void SetUpTestSuite() {
    open_window([](Program& program) {
      // A listener who has chosen a nick but does not connect by itself.
      test::write_text(program.dir / "config/VelmoPendix/config.json",
                       R"({"directNick": "velmo", "directAutoConnect": false})");
    });
  }

  // Types into the input line the way the browser does for typed text, then Enter.
  static void type_and_send(const std::string& text) {
    call(view(),
         "const input = document.getElementById('chatInput'); input.focus();"
         "document.execCommand('insertText', false, " +
             Json(text).dump() +
             ");"
             "input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true, cancelable: true}));"
             "return ''");
  }

  static std::string chat_texts() {
    return call(view(),
                "return [...document.querySelectorAll('#chatContainer .chat-msg')]"
                ".map((r) => (r.dataset.nick ?? '') + ': ' + (r.querySelector('.msg-text')?.textContent ?? ''))"
                ".join('\\n')");
  }
};

TEST_F(ChatWindowTest, TypedLinesReachAnotherUserAndAnswersShow) {
  test::Inspircd server;
  test::IrcUser bob(server.port(), "bob");
  bob.send("JOIN #garten");
  ASSERT_TRUE(bob.expect(" 366 "));

  const std::string connect = "await window.__VELMO_IPC__.invoke('connect_irc', {config: {host: '127.0.0.1', port: " +
                              std::to_string(server.port()) +
                              ", nick: 'velmo', channel: '#garten', use_ssl: false}}); return 'ok'";
  ASSERT_EQ(call(view(), connect), "ok");
  ASSERT_TRUE(spin_until(
      [] { return call(view(), "return document.getElementById('statusText').dataset.state") == "connected"; }));
  ASSERT_TRUE(bob.expect("JOIN :#garten"));
  // The page lists both users once the server's names arrive.
  ASSERT_TRUE(spin_until(
      [] { return call(view(), "return String(document.querySelectorAll('#userList .user-item').length)") == "2"; }));

  type_and_send("hallo aus dem Fenster :)");
  const auto got = bob.expect("PRIVMSG #garten");
  ASSERT_TRUE(got);
  EXPECT_NE(got->find(":velmo!"), std::string::npos) << *got;
  EXPECT_NE(got->find("PRIVMSG #garten :hallo aus dem Fenster"), std::string::npos) << *got;

  bob.send("PRIVMSG #garten :hallo zurück, velmo");
  ASSERT_TRUE(spin_until([] { return chat_texts().find("bob: hallo zurück, velmo") != std::string::npos; }))
      << chat_texts();
  EXPECT_NE(chat_texts().find("velmo: hallo aus dem Fenster"), std::string::npos) << chat_texts();

  // A private answer opens its own tab; the reply typed there goes to bob alone.
  bob.send("PRIVMSG velmo :psst");
  ASSERT_TRUE(spin_until([] {
    return call(view(), "return String(!!document.querySelector('#channelList [data-target=\"bob\"]'))") == "true";
  }));
  call(view(), "document.querySelector('#channelList [data-target=\"bob\"]').click(); return ''");
  type_and_send("na du");
  const auto private_line = bob.expect("PRIVMSG bob :na du");
  EXPECT_TRUE(private_line);

  // Closing the channel's tab leaves the channel on the server.
  call(view(), "document.querySelector('#channelList [data-target=\"#garten\"] .btn-tab-close').click(); return ''");
  EXPECT_TRUE(bob.expect("PART #garten :Fenster geschlossen"));
}

}  // namespace
}  // namespace velmo::shell
