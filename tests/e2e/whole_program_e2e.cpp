// The whole program as a user meets it: velmo-chat itself, started and driven by
// WebKitWebDriver under Xvfb with openbox, with real keys and clicks, against a
// real inspircd on the radio's own TLS port. Each start gets a fresh data folder
// unless a test restarts the program on its own folder. Screenshots of the main
// screens are kept in the build folder (e2e-screenshots/) as artefacts.
#include "demo_web.hpp"
#include "history/history_store.hpp"
#include "support/eventually.hpp"
#include "support/irc_peers.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "support/webdriver.hpp"
#include "velmo/build_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmo::test {
namespace {

constexpr std::uint16_t kRadioIrcPort = 6697;
const std::string kEnter = "\xEE\x80\x87";  // WebDriver's Enter key, U+E007

// The window manager the window meets on a desktop (maximise, sizes, closing).
struct Openbox {
  Openbox() { process.start({"/usr/bin/openbox", "--sm-disable"}, folder / "openbox.log"); }
  TempDir folder;
  ChildProcess process;
};

constexpr const char* kNewVersion = "9.9.9";

// The release the radio host offers: a new program that only writes down that
// it was started, packed with the real installer and signed with the build's key.
struct Release {
  Release() {
    const auto run = [](const std::string& command) {
      if (std::system((command + " >/dev/null").c_str()) != 0) throw std::runtime_error("failed: " + command);
    };
    write_text(program, "#!/bin/sh\nprintf '%s\\n' '" + std::string(kNewVersion) + "' >> '" + started.string() + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    run(std::string(VELMO_PACK_INSTALLER) + " '" + VELMO_INSTALLER_STUB + "' '" + file.string() +
        "' 'program/velmo-chat=" + program.string() + "'");
    run(std::string(VELMO_SIGN_FILE) + " '" VELMO_TEST_BINARY_DIR "/update-key/private.pem' '" + file.string() + "'");
  }
  TempDir dir;
  std::filesystem::path program = dir / "new-velmo-chat";
  std::filesystem::path started = dir / "started.txt";
  std::filesystem::path file =
      dir / ("VelmoChat_Duzovu_" + std::string(kNewVersion) + std::string(settings::kInstallerSuffix));
};

// The services one run of the suite shares: the window manager, the radio's IRC
// server and the offline demo's web hosts with the release and the stream. The
// view reaches the web hosts through the driver's acceptInsecureCerts; the core
// trusts the test CA through SSL_CERT_FILE.
struct Services {
  Openbox openbox;
  Inspircd irc{/*with_tls=*/true, "", kRadioIrcPort};
  Release release;
  demo::DemoWeb web{VELMO_TEST_SOURCE_DIR, /*with_stream=*/true, release.file};
};

// Width and height of a PNG, from its header.
std::pair<int, int> png_size(const std::string& png) {
  const auto word = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  return {word(16), word(20)};
}

class WholeProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The test CA stands for the authorities a user's system trusts; the program
    // started by the driver inherits it with the rest of the environment.
    TestCa::instance();
    services_ = new Services;
  }
  static void TearDownTestSuite() {
    delete services_;
    services_ = nullptr;
  }

  void TearDown() override {
    session_.reset();
    driver_.reset();
  }

  // Starts the program on `data` and waits for its page.
  void start(const TempDir& data, const std::string& program = VELMO_PROGRAM) {
    session_.reset();
    driver_.reset();
    setenv("XDG_CONFIG_HOME", (data / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (data / "data").c_str(), 1);
    driver_ = std::make_unique<WebDriver>(data / "driver.log");
    session_ = std::make_unique<WebSession>(*driver_, program, std::vector<std::string>{"--automation"},
                                            /*accept_insecure_certs=*/true);
    ASSERT_TRUE(
        page().wait_for("location.href === 'velmo://localhost/index.html' && document.readyState === "
                        "'complete' && document.querySelector('#settingsModal .segmented')"))
        << page().script("return location.href");
  }

  // Ends the session: the program closes its window as after a click on its close button.
  void stop() {
    session_->close();
    session_.reset();
    driver_.reset();
  }

  WebSession& page() { return *session_; }

  // Brings the view to exactly `width` × `height`: the window's frame around it is
  // measured once and added.
  void size_view(int width, int height) {
    page().set_window_rect(width, height);
    // The frame is measured once the window has taken the size asked for: the
    // first window may start far larger (a share of the screen).
    ASSERT_TRUE(eventually([&] {
      const WebJson inner = page().script("return [window.innerWidth, window.innerHeight];");
      const WebJson outer = page().window_rect();
      return outer["width"] == width && outer["height"] == height && inner[0].get<int>() <= width &&
             inner[1].get<int>() <= height;
    })) << page().window_rect().dump();
    const WebJson inner = page().script("return [window.innerWidth, window.innerHeight];");
    page().set_window_rect(2 * width - inner[0].get<int>(), 2 * height - inner[1].get<int>());
    ASSERT_TRUE(page().wait_for("window.innerWidth === " + std::to_string(width) +
                                " && window.innerHeight === " + std::to_string(height)))
        << page().script("return [window.innerWidth, window.innerHeight];");
  }

  // Keeps a screenshot of the view as an artefact; checks it has the view's size.
  void keep_screenshot(const std::string& name, int width, int height) {
    // Once the finite animations (a message fading in, a dialog opening) are
    // over and two more frames drawn, the screen is what a user looks at.
    EXPECT_TRUE(
        page().wait_for("document.getAnimations().every((a) => a.playState !== 'running' || "
                        "a.effect.getComputedTiming().iterations === Infinity)"));
    page().command("POST", "/execute/async",
                   {{"script", "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));"},
                    {"args", WebJson::array()}});
    const std::string png = page().screenshot_png();
    EXPECT_EQ(png_size(png), std::make_pair(width, height)) << name;
    write_text(std::filesystem::path(VELMO_TEST_BINARY_DIR) / "e2e-screenshots" / (name + ".png"), png);
  }

  // The texts of the open tab's messages.
  std::string chat_texts() {
    return page()
        .script(
            "return [...document.querySelectorAll('#chatContainer .msg-text')].map((e) => e.textContent)"
            ".join('\\n');")
        .get<std::string>();
  }

  static bool seen(IrcUser& user, const std::string& a, const std::string& b) {
    const auto line = user.expect(a, 20s);
    return line && line->find(b) != std::string::npos;
  }

  static inline Services* services_ = nullptr;
  std::unique_ptr<WebDriver> driver_;
  std::unique_ptr<WebSession> session_;
};

const char* const kConnected = "document.getElementById('statusText').dataset.state === 'connected'";

TEST_F(WholeProgramTest, FirstStartAsksForANameConnectsAndChatsBothWaysInTheChannelAndPrivately) {
  IrcUser bob(services_->irc.port(), "bob");
  bob.send("JOIN #garten");
  ASSERT_TRUE(bob.expect(" 366 "));

  TempDir data;
  start(data);
  // A new listener sees the server settings with the name field to fill in.
  ASSERT_TRUE(
      page().wait_for("document.getElementById('settingsModal').open && "
                      "!document.getElementById('secServer').hidden && "
                      "document.activeElement.id === 'directNick'"));
  size_view(800, 550);
  keep_screenshot("first-start-800x550", 800, 550);

  page().clear("#directNick");
  page().type("#directNick", "Jörg");
  page().click("#btnConnectNow");
  // The radio's server over TLS, with the name made fit for IRC.
  ASSERT_TRUE(seen(bob, ":Joerg!", "JOIN"));
  ASSERT_TRUE(page().wait_for(kConnected));
  EXPECT_EQ(page().script("return document.getElementById('settingsModal').open;"), false);

  // Typed into the input line and sent with Enter, as a user does.
  page().type("#chatInput", "hallo bob, schöner Garten" + kEnter);
  EXPECT_TRUE(seen(bob, ":Joerg!", "PRIVMSG #garten :hallo bob, schöner Garten"));
  bob.send("PRIVMSG #garten :hallo Jörg, willkommen");
  EXPECT_TRUE(
      page().wait_for("[...document.querySelectorAll('#chatContainer .msg-text')]"
                      ".some((e) => e.textContent === 'hallo Jörg, willkommen')"))
      << chat_texts();
  EXPECT_TRUE(
      page().wait_for("document.getElementById('chatInput').textContent === '' || "
                      "document.getElementById('chatInput').value === ''"));
  keep_screenshot("chat-800x550", 800, 550);
  size_view(1920, 1080);
  keep_screenshot("chat-1920x1080", 1920, 1080);

  // A private message opens its own tab; the answer typed there goes to bob alone.
  bob.send("PRIVMSG Joerg :psst, nur unter uns");
  const std::string query_tab = "#channelList [data-target=\"bob\"]";
  ASSERT_TRUE(page().wait_for("document.querySelector('" + query_tab + "')"))
      << page().script("return document.getElementById('channelList').innerHTML;");
  page().click(query_tab);
  ASSERT_TRUE(
      page().wait_for("[...document.querySelectorAll('#chatContainer .msg-text')]"
                      ".some((e) => e.textContent === 'psst, nur unter uns')"))
      << chat_texts();
  EXPECT_EQ(page().script("return document.querySelector('#chatContainer').textContent.includes('hallo Jörg');"),
            false);
  page().type("#chatInput", "alles klar" + kEnter);
  EXPECT_TRUE(seen(bob, ":Joerg!", "PRIVMSG bob :alles klar"));
  keep_screenshot("private-1920x1080", 1920, 1080);

  // Back in the channel tab, the channel's lines are there again.
  page().click("#channelList [data-target=\"#garten\"]");
  EXPECT_TRUE(
      page().wait_for("[...document.querySelectorAll('#chatContainer .msg-text')]"
                      ".some((e) => e.textContent === 'hallo Jörg, willkommen')"))
      << chat_texts();

  stop();
  // Closing the window says goodbye on the server.
  EXPECT_TRUE(seen(bob, ":Joerg!", "QUIT"));
}

TEST_F(WholeProgramTest, AnEmoteFromThePickerAndAGreetingFromTheDialog) {
  IrcUser bob(services_->irc.port(), "bob");
  bob.send("JOIN #garten");
  ASSERT_TRUE(bob.expect(" 366 "));
  TempDir data;
  // The emote goes into the input line as its code, not as an emoji.
  write_text(data / "config/VelmoPendix/config.json",
             R"({"directNick": "Lena", "directAutoConnect": true, "emojiInInput": false})");
  start(data);
  ASSERT_TRUE(seen(bob, ":Lena!", "JOIN"));
  ASSERT_TRUE(page().wait_for(kConnected));
  size_view(800, 550);

  page().click("#btnEmotePicker");
  ASSERT_TRUE(
      page().wait_for("!document.getElementById('emotePicker').hidden && "
                      "document.querySelector('#emoteGrid .emote-tile')"));
  keep_screenshot("emote-picker-800x550", 800, 550);
  // The first smiley of the catalogue, as the user sees it first.
  const std::string code = page().script("return document.querySelector('#emoteGrid .emote-tile').dataset.code;");
  page().click("#emoteGrid .emote-tile");
  ASSERT_TRUE(page().wait_for("document.getElementById('chatInput').textContent.trim() === " + WebJson(code).dump()))
      << page().script("return document.getElementById('chatInput').textContent;");
  page().type("#chatInput", kEnter);
  EXPECT_TRUE(seen(bob, ":Lena!", "PRIVMSG #garten :" + code));
  // Drawn as its picture from the catalogue the core fetched from the community
  // host (the bundled catalogue points elsewhere; the demo's pictures are 48 px).
  EXPECT_TRUE(page().wait_for("[...document.querySelectorAll('#chatContainer img.chat-emote')].some((i) => i.alt === " +
                              WebJson(code).dump() + " && i.complete && i.naturalWidth === 48)"))
      << page().script("return document.getElementById('chatContainer').innerHTML;");

  page().click("#btnOpenGrussbox");
  ASSERT_TRUE(page().wait_for("document.getElementById('grussboxModal').open"));
  EXPECT_EQ(page().script("return document.getElementById('gbNameInput').value;"), "Lena");
  page().type("#gbTextInput", "Bitte spielt was von Nordlicht & grüßt #garten!");
  keep_screenshot("greeting-800x550", 800, 550);
  page().click("#btnSubmitGruss");
  EXPECT_TRUE(page().wait_for("document.getElementById('gbFeedback').textContent.includes('erfolgreich')"))
      << page().script("return document.getElementById('gbFeedback').textContent;");
  std::string greeting;
  for (const auto& request : services_->web.requests())
    if (request.starts_with("POST /gbentry.php ")) greeting = request;
  EXPECT_NE(greeting.find("gbname=Lena&gbtext=Bitte+spielt+was+von+Nordlicht+%26+gr%C3%BC%C3%9Ft+%23garten%21"),
            std::string::npos)
      << greeting;
}

TEST_F(WholeProgramTest, ASelfSignedServerIsTrustedThroughTheDialogAndPinnedForTheNextStart) {
  // A bouncer of the listener's own with a certificate no authority signed.
  Inspircd bouncer(/*with_tls=*/true, "", 0, "stranger");
  IrcUser bob(bouncer.port(), "bob");
  bob.send("JOIN #garten");
  ASSERT_TRUE(bob.expect(" 366 "));
  TempDir data;
  write_text(data / "config/VelmoPendix/config.json",
             R"({"directNick": "velmo", "directAutoConnect": true, "activeConnection": "znc",)"
             R"( "zncHost": "127.0.0.1", "zncPort": )" +
                 std::to_string(bouncer.tls_port()) + R"(, "zncSsl": true, "zncUser": "hoerer", "zncPass": "pw"})");
  start(data);
  ASSERT_TRUE(page().wait_for("document.getElementById('connectionCertificate')?.open === true"));
  EXPECT_EQ(page().script("return document.querySelector('#certificateDetails dd').textContent;"),
            "[127.0.0.1]:" + std::to_string(bouncer.tls_port()));
  // Trusting takes two steps: the confirmation first.
  EXPECT_EQ(page().script("return document.getElementById('certificateTrust').disabled;"), true);
  size_view(800, 550);
  keep_screenshot("certificate-800x550", 800, 550);
  page().click("#certificateConfirm");
  page().click("#certificateTrust");
  ASSERT_TRUE(seen(bob, ":velmo!", "JOIN"));
  EXPECT_TRUE(page().wait_for(kConnected));
  stop();
  ASSERT_TRUE(seen(bob, ":velmo!", "QUIT"));

  // Pinned: the next start connects without asking again.
  start(data);
  ASSERT_TRUE(seen(bob, ":velmo!", "JOIN"));
  EXPECT_TRUE(page().wait_for(kConnected));
  EXPECT_EQ(page().script("return Boolean(document.getElementById('connectionCertificate')?.open);"), false);
}

TEST_F(WholeProgramTest, AnOfferedUpdateIsInstalledAndTheNewVersionStarted) {
  TempDir data;
  write_text(data / "config/VelmoPendix/config.json", R"({"directNick": "Lena"})");
  // The installed program: a copy in a folder of its own, which the installer replaces.
  const std::filesystem::path program_dir = data / "Meine Programme/velmo-chat";
  std::filesystem::create_directories(program_dir);
  std::filesystem::copy_file(VELMO_PROGRAM, program_dir / "velmo-chat");
  std::filesystem::copy_file(VELMO_WINDOW_PROGRAM, program_dir / "velmo-chat-window");
  start(data, (program_dir / "velmo-chat").string());

  // The start's own check finds the release and says so in the chat.
  EXPECT_TRUE(
      page().wait_for("document.getElementById('chatContainer').textContent.includes("
                      "'VelmoChat 9.9.9 ist verfügbar')"))
      << chat_texts();
  page().click("#btnSettings");
  page().click("[data-tab-target=\"secAbout\"]");
  ASSERT_TRUE(page().wait_for("!document.getElementById('btnInstallUpdate').hidden"));
  EXPECT_EQ(page().script("return document.getElementById('btnInstallUpdate').textContent;"),
            "Version 9.9.9 installieren");
  size_view(800, 550);
  keep_screenshot("update-800x550", 800, 550);
  page().click("#btnInstallUpdate");

  // The program ends for the installer, which swaps the folder and starts the new version.
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(services_->release.started); }, 60s))
      << "the new version did not start";
  EXPECT_EQ(read_text(services_->release.started), "9.9.9\n");
  EXPECT_EQ(read_text(program_dir / "velmo-chat"), read_text(services_->release.program));
}

TEST_F(WholeProgramTest, TheStreamPlaysWithTheRadiosTitleAndCover) {
  TempDir data;
  write_text(data / "config/VelmoPendix/config.json", R"({"directNick": "Lena"})");
  start(data);
  const auto video = [&](const std::string& expression) {
    return page().script("const v = document.getElementById('streamVideo'); return String(" + expression + ");");
  };
  ASSERT_TRUE(
      page().wait_for("(() => { const v = document.getElementById('streamVideo');"
                      " return v.videoWidth === 640 && v.readyState >= 2; })()",
                      60s))
      << video("JSON.stringify({w: v.videoWidth, r: v.readyState, e: v.error && v.error.code, src: v.currentSrc})");
  // The picture advances, and silently: the stream always starts muted.
  const double start_time = std::stod(video("v.currentTime").get<std::string>());
  EXPECT_TRUE(
      page().wait_for("document.getElementById('streamVideo').currentTime > " + std::to_string(start_time + 1.0)));
  EXPECT_EQ(video("v.muted"), "true");
  // The radio's status and cover from the listener API.
  EXPECT_TRUE(
      page().wait_for("document.getElementById('sidebarArtist').textContent.trim() !== '' && "
                      "!document.getElementById('sidebarCoverImg').hidden && "
                      "document.getElementById('sidebarCoverImg').naturalWidth === 300"))
      << page().script("return document.getElementById('headerRadio').outerHTML;");
  size_view(1920, 1080);
  keep_screenshot("stream-1920x1080", 1920, 1080);
}

TEST_F(WholeProgramTest, SettingsAndWindowGeometrySurviveARestart) {
  TempDir data;
  write_text(data / "config/VelmoPendix/config.json", R"({"directNick": "velmo"})");
  start(data);
  size_view(800, 550);
  ASSERT_TRUE(page().wait_for("!document.getElementById('settingsModal').open"));

  page().click("#btnSettings");
  ASSERT_TRUE(page().wait_for("document.getElementById('settingsModal').open"));
  keep_screenshot("settings-800x550", 800, 550);
  // A slider cannot be typed into: it is set as its own input event would.
  page().script(
      "const s = document.getElementById('optFontSize'); s.value = '19';"
      "s.dispatchEvent(new Event('input', {bubbles: true})); s.dispatchEvent(new Event('change', {bubbles: true}));");
  page().click("#btnSaveSettings");
  ASSERT_TRUE(page().wait_for("!document.getElementById('settingsModal').open"));

  // Another size than the first start's.
  page().set_window_rect(1000, 700);
  const auto rect_is = [&](int width, int height) {
    return eventually([&] {
      const WebJson rect = page().window_rect();
      return rect["width"] == width && rect["height"] == height;
    });
  };
  ASSERT_TRUE(rect_is(1000, 700)) << page().window_rect().dump();
  stop();

  start(data);
  EXPECT_TRUE(rect_is(1000, 700)) << page().window_rect().dump();
  EXPECT_EQ(page().script("return document.getElementById('optFontSize').value;"), "19");
  EXPECT_NE(read_text(data / "config/VelmoPendix/config.json").find("\"fontSize\": 19"), std::string::npos)
      << read_text(data / "config/VelmoPendix/config.json");
}

TEST_F(WholeProgramTest, TheChatIsThereAfterARestartAndOlderLinesComeWhenScrolledBack) {
  IrcUser bob(services_->irc.port(), "bob");
  bob.send("JOIN #garten");
  ASSERT_TRUE(bob.expect(" 366 "));
  TempDir data;
  write_text(data / "config/VelmoPendix/config.json", R"({"directNick": "velmo", "directAutoConnect": true})");
  {
    // Kept from last week, a line a second.
    history::HistoryStore store(data / "config/VelmoPendix" / history::HistoryStore::kFileName, {});
    const std::int64_t week_ago =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() -
        7 * 24 * 3600 * 1000LL;
    for (int i = 1; i <= 600; ++i)
      store.record({"#garten", "anna", "Zeile " + std::to_string(i), "normal", week_ago + i * 1000LL, {}, false});
  }
  start(data);
  ASSERT_TRUE(seen(bob, ":velmo!", "JOIN"));
  ASSERT_TRUE(page().wait_for(kConnected));
  bob.send("PRIVMSG #garten :noch jemand wach?");
  ASSERT_TRUE(page().wait_for("document.querySelector('#chatContainer').textContent.includes('noch jemand wach?')"))
      << chat_texts();
  stop();
  ASSERT_TRUE(seen(bob, ":velmo!", "QUIT"));

  // Reopened: the last lines are there, marked as earlier ones, bob's newest among them.
  start(data);
  size_view(800, 550);
  const std::string rows = "document.querySelectorAll('#chatContainer > .chat-msg.restored-msg')";
  ASSERT_TRUE(page().wait_for(rows + ".length === 200")) << chat_texts();
  EXPECT_EQ(page().script("return [..." + rows + "].at(-1).querySelector('.msg-text').textContent;"),
            "noch jemand wach?");
  // Beside the kept lines, the first start's own join is among them.
  const std::string first_text = "[..." + rows + "][0].querySelector('.msg-text').textContent";
  const std::string first = page().script("return " + first_text + ";").get<std::string>();
  ASSERT_EQ(first.rfind("Zeile ", 0), 0u) << first;
  const int first_number = std::stoi(first.substr(6));
  keep_screenshot("history-800x550", 800, 550);

  // At the top the page before comes, and the line that was first stays where it stood.
  const WebJson before = page().script(
      "const view = document.getElementById('chatContainer');"
      "view.dispatchEvent(new WheelEvent('wheel', {deltaY: -1000})); view.scrollTop = 0;"
      "return view.querySelector('.chat-msg').getBoundingClientRect().top;");
  ASSERT_TRUE(page().wait_for(rows + ".length === 400")) << chat_texts();
  const std::string top_of_first = "[..." + rows + "].find((r) => r.querySelector('.msg-text').textContent === '" +
                                   first + "').getBoundingClientRect().top";
  EXPECT_TRUE(page().wait_for("Math.abs(" + top_of_first + " - " + before.dump() + ") <= 1"))
      << page().script("return " + top_of_first + ";").dump() << " against " << before.dump();
  EXPECT_EQ(page().script("return " + first_text + ";"), "Zeile " + std::to_string(first_number - 200));
}

}  // namespace
}  // namespace velmo::test
