// The real window and web view under Xvfb: the page served from the embedded
// assets, the injected interface, commands and events across the bridge.
#include "app/app.hpp"
#include "shell/app_window.hpp"
#include "shell/bridge.hpp"
#include "support/irc_peers.hpp"
#include "support/temp_dir.hpp"
#include "support/web_view_calls.hpp"
#include "support/window_suite.hpp"
#include "velmo/build_settings.hpp"

#include <gtest/gtest.h>

#include <malloc.h>

#include <thread>

namespace velmo::shell {
namespace {

using test::call;
using test::spin_until;

// The suite opens one window for all its tests, so page globals, listeners and files left by one
// test are still there in the next. Each test therefore uses its own event and variable names.
class WindowTest : public test::WindowSuite<> {
 protected:
  static void SetUpTestSuite() {
    open_window([](Program& program) {
      // The argument is read before the job is built, so a missing or mistyped text is rejected
      // without the coroutine ever running. The text is captured by value because the job runs
      // after this handler has returned.
      program.app.commands().add("echo", [](Args& a) -> Job {
        auto text = a.string("text");
        return [text]() -> asio::awaitable<Outcome> { co_return Outcome::ok(Json{{"text", text}}); };
      });
    });
  }
};

TEST_F(WindowTest, PageSeesItsEnvironment) {
  EXPECT_EQ(call(view(), "return window.__VELMO_PLATFORM__"), "linux");
  // The expected version comes from the build settings, so a version bump needs no change here.
  EXPECT_EQ(call(view(), "return navigator.userAgent"), "Velmo Pendix " + std::string(settings::kVersion));
  // An unknown path falls back to the page itself, with its policy.
  EXPECT_EQ(call(view(),
                 "const r = await fetch('/no/such/page');"
                 "const t = await r.text();"
                 "return [r.status, t.includes('app.js'), !!r.headers.get('content-security-policy')].join(' ')"),
            "200 true true");
  // The policy is in force: inline script is refused.
  EXPECT_EQ(call(view(),
                 "const s = document.createElement('script'); s.textContent = 'window.__inline = 1';"
                 "document.body.appendChild(s); return String(window.__inline)"),
            "undefined");
}

TEST_F(WindowTest, CommandsResolveAndRejectWithText) {
  // The extra argument x is ignored: only the declared text comes back.
  EXPECT_EQ(call(view(), "return JSON.stringify(await window.__VELMO_IPC__.invoke('echo', {text: 'hallo', x: 1}))"),
            R"({"text":"hallo"})");
  // NAME and ARGS are replaced with JavaScript source, so a command name must bring its own
  // quotes. An unexpected success returns 'resolved' and fails the comparison.
  const std::string reject =
      "try { await window.__VELMO_IPC__.invoke(NAME, ARGS); return 'resolved'; }"
      "catch (e) { return typeof e + ': ' + e; }";
  const auto with = [&](const std::string& name, const std::string& args) {
    std::string body = reject;
    body.replace(body.find("NAME"), 4, name);
    body.replace(body.find("ARGS"), 4, args);
    return call(view(), body);
  };
  // The prefix comes from typeof: commands reject with a plain string, not an Error object.
  EXPECT_EQ(with("'nope'", "{}"), "string: Unbekannter Befehl: nope");
  EXPECT_EQ(with("'echo'", "{}"), "string: Ungültiges Argument „text“ für echo: fehlt.");
  EXPECT_EQ(with("'echo'", "{text: 5}"), "string: Ungültiges Argument „text“ für echo: muss eine Zeichenkette sein.");
  // Straight to the message handler, an argument named twice is refused.
  EXPECT_EQ(call(view(),
                 "try { await window.webkit.messageHandlers.velmo.postMessage("
                 "'{\"command\":\"echo\",\"args\":{\"text\":\"a\",\"text\":\"b\"}}'); return 'resolved'; }"
                 "catch (e) { return e instanceof Error ? e.message : String(e); }"),
            "Ungültiger Aufruf: Schlüssel doppelt angegeben: text");
  const auto version = call(view(), "return JSON.stringify(await window.__VELMO_IPC__.invoke('get_app_version'))");
  EXPECT_NE(version.find(R"("os":"linux")"), std::string::npos) << version;
}

TEST_F(WindowTest, EventsArriveInOrderAsData) {
  // The second listener throws on every tick, and the first must still receive all of them.
  call(view(),
       "window.__got = []; window.__stop = window.__VELMO_IPC__.listen('tick', (e) => window.__got.push(e.payload));"
       "window.__VELMO_IPC__.listen('tick', () => { throw new Error('a broken listener'); });"
       "return ''");
  // Two threads send 2000 events each, which is the 4000 awaited below; change both together.
  constexpr int kPerThread = 2000;
  auto producer = [](int thread) {
    // Order is checked per thread only: t selects the counter and n must rise by exactly one,
    // while the two threads may interleave freely.
    for (int i = 0; i < kPerThread; ++i)
      bridge().emit("tick", Json{{"t", thread}, {"n", i}, {"text", "\xff</script>\u2028'\"${x}"}});
  };
  // Both threads are joined before the main loop runs again, so emit must return without waiting
  // for the page.
  std::thread a(producer, 0), b(producer, 1);
  a.join();
  b.join();
  ASSERT_TRUE(spin_until([&] { return call(view(), "return String(window.__got.length)") == "4000"; }));
  EXPECT_EQ(call(view(),
                 "const last = [-1, -1]; let ordered = true;"
                 "for (const p of window.__got) { if (p.n !== last[p.t] + 1) ordered = false; last[p.t] = p.n; }"
                 "return String(ordered)"),
            "true");
  // The byte 0xFF is not valid UTF-8 and arrives as U+FFFD, bytes EF BF BD. The script end tag,
  // line separator, quotes and template marker arrive unchanged.
  EXPECT_EQ(call(view(), "return window.__got[0].text"), "\xEF\xBF\xBD</script>\u2028'\"${x}");

  // After unsubscribing, nothing more arrives for that listener.
  call(view(), "window.__stop(); return ''");
  bridge().emit("tick", Json{{"t", 0}, {"n", kPerThread}});
  // The absence of an event cannot be polled for, so the page gets 200 ms in which a stray one
  // could still arrive.
  call(view(), "await new Promise((r) => setTimeout(r, 200)); return ''");
  EXPECT_EQ(call(view(), "return String(window.__got.length)"), "4000");
}

// What the program has taken from malloc and not given back.
std::size_t heap_in_use() {
  const struct mallinfo2 info = ::mallinfo2();
  // Large blocks may be mapped separately from the arenas, so both counts are needed to see
  // megabyte-sized batches.
  return info.uordblks + info.hblkhd;
}

TEST_F(WindowTest, DeliveredBatchesDoNotStayInMemory) {
  call(view(),
       "window.__bytes = 0; window.__VELMO_IPC__.listen('big', (e) => { window.__bytes += e.payload.text.length; });"
       "return ''");
  // 48 MiB in events of 1 MiB: a flood's worth of big batches.
  constexpr int kEvents = 48;
  const std::string text(1024 * 1024, 'x');
  // Measured after the text is allocated, so its own 1 MiB is not counted as growth. The 24 MiB
  // limit below lies well above one 8 MiB batch and well below the full 48 MiB.
  const std::size_t before = heap_in_use();
  std::thread producer([&] {
    // The text is only the letter x, so it can be put into the JSON without escaping.
    for (int i = 0; i < kEvents; ++i) bridge().emit_json("big", R"({"text":")" + text + R"("})");
  });
  // 48 events of 1048576 characters make 50331648.
  const std::string all = std::to_string(kEvents * text.size());
  // The result is kept until after the join: a failed assertion here would return with the thread
  // still joinable, and its destructor would end the process.
  const bool arrived =
      spin_until([&] { return call(view(), "return String(window.__bytes)") == all; }, std::chrono::seconds(60));
  producer.join();
  ASSERT_TRUE(arrived);
  // The bridge reuses one batch of up to the buffer's 8 MiB; a batch kept after
  // its delivery would add up to the whole 48.
  EXPECT_LT(heap_in_use(), before + 24 * 1024 * 1024) << "in use before " << before << ", after " << heap_in_use();
}

TEST_F(WindowTest, EmotePicturesComeFromTheImageCacheOnly) {
  // A 1x1 PNG, in the cache and, as bait, beside it.
  static const unsigned char kPng[] = {137, 80, 78,  71,  13, 10, 26, 10,  0,   0,  0,   13, 73,  72,  68, 82, 0,
                                       0,   0,  1,   0,   0,  0,  1,  8,   4,   0,  0,   0,  181, 28,  12, 2,  0,
                                       0,   0,  11,  73,  68, 65, 84, 120, 218, 99, 100, 96, 0,   0,   0,  6,  0,
                                       2,   48, 129, 208, 47, 0,  0,  0,   0,   73, 69,  78, 68,  174, 66, 96, 130};
  // The length is passed explicitly because the image contains zero bytes, the first right after
  // the eight-byte signature.
  const std::string png(reinterpret_cast<const char*>(kPng), sizeof kPng);
  test::write_text(program_->dir / "config/VelmoPendix/emocache/smile.png", png);
  test::write_text(program_->dir / "config/VelmoPendix/secret.png", png);
  // Success and failure both settle the promise, so a refused image yields 'error' instead of a
  // hang. The URL lands inside single quotes and must not contain one.
  const auto load = [&](const std::string& url) {
    return call(view(),
                "return await new Promise((done) => { const i = new Image();"
                "i.onload = () => done('loaded ' + i.naturalWidth); i.onerror = () => done('error');"
                "i.src = '" +
                    url + "'; })");
  };
  EXPECT_EQ(load("emote://localhost/smile.png"), "loaded 1");
  EXPECT_EQ(load("emote://localhost/missing.png"), "error");
  // Decoded, this path would climb out of emocache to the bait.
  EXPECT_EQ(load("emote://localhost/..%2fsecret.png"), "error");
  // %69 is the letter i, so decoding would give the existing smile.png; the escaped spelling is
  // expected to fail all the same.
  EXPECT_EQ(load("emote://localhost/sm%69le.png"), "error");
}

TEST_F(WindowTest, ClosingTheWindowSaysGoodbyeToTheServer) {
  test::ScriptedServer server;
  // The listener is registered before connecting, so that no status event is missed.
  const std::string connect =
      "window.__status = [];"
      "window.__VELMO_IPC__.listen('irc-status', (e) => window.__status.push(e.payload.connected));"
      "await window.__VELMO_IPC__.invoke('connect_irc', {config: {host: '127.0.0.1', port: " +
      std::to_string(server.port()) + ", nick: 'abschied', channel: '', use_ssl: false}}); return 'ok'";
  // The command resolves before registration is complete, since the server sends its welcome only
  // afterwards.
  ASSERT_EQ(call(view(), connect), "ok");
  auto client = server.accept_registration();
  ASSERT_TRUE(client.valid());
  client.send_line(":srv 001 abschied :Willkommen");
  ASSERT_TRUE(spin_until([] { return call(view(), "return String(window.__status.includes(true))") == "true"; }));

  // What the window manager's close button does; the signal alone does not destroy the window.
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view()));
  // Freeing the event releases its window, so the event needs a reference of its own beside the
  // widget's.
  if (GdkWindow* surface = gtk_widget_get_window(window)) event->any.window = GDK_WINDOW(g_object_ref(surface));
  // Starts as TRUE, so FALSE can only come from the emission. FALSE means no handler vetoed the
  // close.
  gboolean handled = TRUE;
  g_signal_emit_by_name(window, "delete-event", event, &handled);
  gdk_event_free(event);
  EXPECT_FALSE(handled);
  EXPECT_EQ(client.read_line(), "QUIT :Client beendet");
}

}  // namespace
}  // namespace velmo::shell
