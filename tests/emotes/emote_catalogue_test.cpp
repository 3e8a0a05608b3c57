/*
 * Runs the catalogue against a fake site on the loopback address, with a temporary data folder and
 * a sink that records events. A first load fetches the table, compares it with the cache file and
 * returns the differences; a background loop then fetches pictures and sends later differences as
 * "emotes-changed". Because that loop runs beside the test, the checks wait for files, events or
 * request counts instead of sleeping. The last two tests check that shutdown ends the loop while
 * it waits or fetches.
 */
#include "emotes/emote_catalogue.hpp"
#include "app/app.hpp"
#include "support/eventually.hpp"
#include "support/fake_site.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/test_desktop.hpp"

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <algorithm>
#include <future>
#include <thread>

namespace velmo::emotes {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using test::FakeSite;

EmoteConfig config_for(const FakeSite& site, const fs::path& data_dir) {
  EmoteConfig config;
  config.community_host = "127.0.0.1";
  config.community_domain = "velmochat.de";
  config.port = site.port();
  config.data_dir = data_dir;
  config.timing.catalogue_timeout = 2s;
  config.timing.image_timeout = 2s;
  // Short enough for a test to watch several passes of the loop within moments.
  config.timing.refresh_interval = 100ms;
  return config;
}

Outcome load(Runtime& runtime, EmoteCatalogue& catalogue) {
  // Blocks the test thread until the coroutine ends, so another thread has to be running the io
  // context or get() would never return. An exception thrown in the coroutine comes out of get().
  // Only the load itself is awaited: pictures may still be on their way when this returns.
  return asio::co_spawn(runtime.io(), catalogue.load_emotes(), asio::use_future).get();
}

// How often the site was asked for `path` so far.
std::size_t requests_of(const FakeSite& site, const std::string& path) {
  // Kept in a local so that begin and end belong to the same list, while the site may go on
  // recording requests.
  const auto paths = site.paths();
  return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path));
}

// Uses the loose syntax on purpose: a comment, bare keys, a trailing comma and an entity. The code
// "&lt;3" therefore has to show up as "<3" in results and in the cache.
const std::string kFirst = R"({
  // the site's own configuration
  emojiLocation: '/static/emocache',
  emojis: {':-)': 'smile.png', ':-D': 'grin.gif', '&lt;3': 'heart.webp',}
})";

// The site serving kFirst and all three of its pictures.
void serve_first(FakeSite& site) {
  site.set("/static/config.json", kFirst);
  site.set("/static/emocache/smile.png", "smile-bytes");
  site.set("/static/emocache/grin.gif", "grin-bytes");
  site.set("/static/emocache/heart.webp", "heart-bytes");
}

TEST(EmoteCatalogue, FirstLoadWritesTheCacheAndFetchesEveryPicture) {
  FakeSite site;
  serve_first(site);
  test::TempDir data;
  // Two leftovers with different fates: the picture that no code names must be deleted, and the
  // text file must survive the same cleanup.
  test::write_text(data / "emocache/stale.png", "old");
  test::write_text(data / "emocache/notes.txt", "kept");
  test::RecordingSink sink;
  Runtime runtime;
  EmoteCatalogue catalogue(runtime, sink, config_for(site, data.path()));

  const Outcome outcome = load(runtime, catalogue);
  ASSERT_FALSE(outcome.failed()) << outcome.error();
  // With no earlier cache there is nothing to compare with, so the three codes are not reported as
  // added. The page gets the local base URL, and the site's own address travels separately.
  EXPECT_EQ(dump_json(outcome.value()),
            R"j({"emotes":{":-)":"smile.png",":-D":"grin.gif","<3":"heart.webp"},"base_url":"emote://localhost/",)j"
            R"("remote_base_url":"https://127.0.0.1/static/emocache/","added":[],"removed":[],"changed":[]})");
  // Compared character for character, so a change of indentation or key order fails here too. The
  // stored base is the remote one, not the local one.
  EXPECT_EQ(test::read_text(data / "emotes-cache.json"),
            "{\n  \"base_url\": \"https://127.0.0.1/static/emocache/\",\n  \"emotes\": {\n    \":-)\": \"smile.png\",\n"
            "    \":-D\": \"grin.gif\",\n    \"<3\": \"heart.webp\"\n  }\n}");
  // The only wait in this test. The checks below look once, so they rely on the other two pictures
  // being written, and the stale one deleted, by the time smile.png exists.
  ASSERT_TRUE(eventually([&] { return fs::exists(data / "emocache/smile.png"); }));
  EXPECT_EQ(test::read_text(data / "emocache/smile.png"), "smile-bytes");
  EXPECT_EQ(test::read_text(data / "emocache/heart.webp"), "heart-bytes");
  EXPECT_EQ(test::read_text(data / "emocache/grin.gif"), "grin-bytes");
  EXPECT_FALSE(fs::exists(data / "emocache/stale.png"));
  EXPECT_EQ(test::read_text(data / "emocache/notes.txt"), "kept");
}

TEST(EmoteCatalogue, ChangesWhileNotRunningAreAnnouncedInTheFirstResult) {
  FakeSite site;
  site.set("/static/config.json", "emojis: {':-)': 'smile2.png', ':-P': 'tongue.png', '<3': 'heart.webp'}");
  test::TempDir data;
  // Stands in for the cache of an earlier run. Against the served table, ":-P" is new, ":-D" is
  // gone, ":-)" moves from smile.png to smile2.png, and "<3" is the same on both sides and must
  // appear in no list.
  test::write_text(data / "emotes-cache.json",
                   R"j({"base_url": "https://127.0.0.1/static/emocache/",
                       "emotes": {":-)": "smile.png", ":-D": "grin.gif", "<3": "heart.webp", "bad": "../x.png"}})j");
  test::RecordingSink sink;
  Runtime runtime;
  EmoteCatalogue catalogue(runtime, sink, config_for(site, data.path()));
  const Outcome outcome = load(runtime, catalogue);
  ASSERT_FALSE(outcome.failed()) << outcome.error();
  EXPECT_EQ(outcome.value()["added"], Json::parse(R"([":-P"])"));
  // The cached entry with a climbing file name was dropped when the cache was read.
  EXPECT_EQ(outcome.value()["removed"], Json::parse(R"([":-D"])"));
  EXPECT_EQ(outcome.value()["changed"], Json::parse(R"j([":-)"])j"));
  // The cache must already hold the new table, or the next start would announce the same
  // differences again.
  EXPECT_NE(test::read_text(data / "emotes-cache.json").find("tongue.png"), std::string::npos);
}

TEST(EmoteCatalogue, AFailingSiteFallsBackToTheCacheOrReportsWhy) {
  FakeSite site;
  // A raw reply, because the status line itself is expected inside the error text below.
  site.set_raw("/static/config.json", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
  test::TempDir data;
  {
    test::RecordingSink sink;
    Runtime runtime;
    EmoteCatalogue catalogue(runtime, sink, config_for(site, data.path()));
    const Outcome outcome = load(runtime, catalogue);
    ASSERT_TRUE(outcome.failed());
    EXPECT_EQ(outcome.error(),
              "Emoticons nicht geladen (Server antwortet: HTTP/1.1 500 Internal Server Error), kein "
              "Zwischenspeicher vorhanden.");
  }
  // Written only after the first runtime is gone, so the second catalogue starts with a cache that
  // the first never had.
  test::write_text(data / "emotes-cache.json",
                   R"({"base_url": "https://x.velmochat.de/e/", "emotes": {"a": "a.png"}})");
  {
    test::RecordingSink sink;
    Runtime runtime;
    EmoteCatalogue catalogue(runtime, sink, config_for(site, data.path()));
    const Outcome outcome = load(runtime, catalogue);
    ASSERT_FALSE(outcome.failed()) << outcome.error();
    EXPECT_EQ(outcome.value()["emotes"], Json::parse(R"({"a": "a.png"})"));
    EXPECT_EQ(outcome.value()["remote_base_url"], "https://x.velmochat.de/e/");
    EXPECT_EQ(outcome.value()["added"], Json::array());
  }
}

TEST(EmoteCatalogue, ASilentSiteTimesOut) {
  FakeSite site;
  site.hang();
  test::TempDir data;
  test::RecordingSink sink;
  Runtime runtime;
  EmoteConfig config = config_for(site, data.path());
  // Replaces the 2s from config_for so that the silent site costs the test only a moment.
  config.timing.catalogue_timeout = 200ms;
  EmoteCatalogue catalogue(runtime, sink, config);
  const Outcome outcome = load(runtime, catalogue);
  EXPECT_EQ(outcome.error(), "Emoticons nicht geladen (Zeitüberschreitung), kein Zwischenspeicher vorhanden.");
}

TEST(EmoteCatalogue, RefreshDeletesARemovedPictureAndAnnouncesItOnce) {
  FakeSite site;
  serve_first(site);
  test::TempDir data;
  test::RecordingSink sink;
  Runtime runtime;
  EmoteCatalogue catalogue(runtime, sink, config_for(site, data.path()));
  ASSERT_FALSE(load(runtime, catalogue).failed());
  ASSERT_FALSE(load(runtime, catalogue).failed());  // a second start of the loop is dropped
  // Without this wait the later check that grin.gif is gone could pass simply because it had never
  // been fetched.
  ASSERT_TRUE(eventually([&] { return fs::exists(data / "emocache/grin.gif"); }));

  // The picture goes up before the table that names it, so a pass that reads the new table can
  // fetch the file at once.
  site.set("/static/emocache/smile-new.png", "new-smile");
  site.set("/static/config.json", "emojis: {':-)': 'smile-new.png', '<3': 'heart.webp'}");
  ASSERT_TRUE(sink.wait_for([](const auto& events) { return !events.empty(); }, 10s));
  // Two more whole passes over the unchanged catalogue: nothing new to announce.
  const std::size_t announced = requests_of(site, "/static/config.json");
  // The request behind the announcement is already counted. Passes follow one another, so the
  // third further request shows that the two before it have run to their end.
  ASSERT_TRUE(eventually([&] { return requests_of(site, "/static/config.json") >= announced + 3; }));

  const auto changes = sink.payloads("emotes-changed");
  // Must stop the test on a mismatch, since the lines below index the first element.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["removed"], Json::parse(R"([":-D"])"));
  EXPECT_EQ(changes[0]["changed"], Json::parse(R"j([":-)"])j"));
  EXPECT_EQ(changes[0]["added"], Json::array());
  EXPECT_EQ(changes[0]["base_url"], "emote://localhost/");
  // The two old pictures go for different reasons: the code of grin.gif was removed, while ":-)"
  // stayed but now names another file.
  EXPECT_FALSE(fs::exists(data / "emocache/grin.gif"));
  EXPECT_FALSE(fs::exists(data / "emocache/smile.png"));
  EXPECT_EQ(test::read_text(data / "emocache/smile-new.png"), "new-smile");
  EXPECT_EQ(test::read_text(data / "emocache/heart.webp"), "heart-bytes");
  EXPECT_NE(test::read_text(data / "emotes-cache.json").find("smile-new.png"), std::string::npos);
}

TEST(EmoteCatalogue, AMissingPictureIsFetchedAgainOnTheNextChange) {
  FakeSite site;
  site.set("/static/config.json", "emojis: {':-)': 'smile.png'}");
  test::TempDir data;
  test::write_text(data / "emocache/smile.png", "");  // empty counts as missing
  test::RecordingSink sink;
  Runtime runtime;
  EmoteCatalogue catalogue(runtime, sink, config_for(site, data.path()));
  ASSERT_FALSE(load(runtime, catalogue).failed());
  // The picture was asked for, and a later pass has begun: the 404 left it empty.
  ASSERT_TRUE(eventually([&] { return requests_of(site, "/static/emocache/smile.png") >= 1; }));
  // Counted after the picture was requested, so one more catalogue request means a later pass has
  // started and the failed fetch is behind it.
  const std::size_t passes = requests_of(site, "/static/config.json");
  ASSERT_TRUE(eventually([&] { return requests_of(site, "/static/config.json") > passes; }));
  EXPECT_EQ(test::read_text(data / "emocache/smile.png"), "");
  site.set("/static/emocache/smile.png", "smile-bytes");
  site.set("/static/emocache/x.png", "x-bytes");
  // The extra code "x" makes this table differ from the last one, which is the change that has to
  // bring the missing picture back. Both pictures are already being served by then.
  site.set("/static/config.json", "emojis: {':-)': 'smile.png', 'x': 'x.png'}");
  ASSERT_TRUE(eventually([&] { return fs::exists(data / "emocache/x.png"); }));
  // Looks once, so smile.png has to be complete by the time x.png appears.
  EXPECT_EQ(test::read_text(data / "emocache/smile.png"), "smile-bytes");
  EXPECT_EQ(test::read_text(data / "emocache/x.png"), "x-bytes");
}

TEST(EmoteCatalogue, TheRefreshLoopEndsWithTheCore) {
  // The real core, with its data directory pointed at a temporary folder that
  // holds a cache, so the loop starts even without a site; destroying the core
  // while the loop waits must neither hang nor crash.
  test::TempDir home;
  test::write_text(home / "config/VelmoPendix/emotes-cache.json",
                   R"({"base_url": "https://localhost/static/emocache/", "emotes": {"a": "a.png"}})");
  const auto started = std::chrono::steady_clock::now();
  {
    test::RecordingSink sink;
    app::App app(sink, test::private_desktop(home.path()));
    std::promise<Outcome> done;
    // The callback may run on another thread, so the result crosses over through the promise. It
    // must be called exactly once: a second set_value would throw, and without a first one get()
    // would wait forever.
    app.invoke("load_emotes", Json::object(), [&](Outcome o) { done.set_value(std::move(o)); });
    const Outcome outcome = done.get_future().get();
    ASSERT_FALSE(outcome.failed()) << outcome.error();
    EXPECT_EQ(outcome.value()["emotes"], Json::parse(R"({"a": "a.png"})"));
  }
  // The clock covers starting, loading and destroying the core, as the inner scope has closed by
  // now. It catches a slow shutdown; a destructor that never returned would keep the test from
  // getting here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST(EmoteCatalogue, AHangingPictureFetchEndsWithTheRuntime) {
  FakeSite site;
  site.set("/static/config.json", "emojis: {':-)': 'smile.png'}");
  test::TempDir data;
  test::RecordingSink sink;
  // Held by pointer so the test can destroy it at a chosen moment. The catalogue then outlives its
  // runtime, the reverse of the tests that keep the runtime as a local.
  auto runtime = std::make_unique<Runtime>();
  EmoteCatalogue catalogue(*runtime, sink, config_for(site, data.path()));
  ASSERT_FALSE(load(*runtime, catalogue).failed());
  site.hang();
  // Taken after hang(), so a request above this count reached a site that had already stopped
  // answering.
  const std::size_t before = site.paths().size();
  ASSERT_TRUE(eventually([&] { return site.paths().size() > before; }));  // a fetch now hangs
  // Runs on its own thread so that the wait below can have a limit. The future's destructor also
  // waits for that thread, so a stuck reset would be reported first and then hold up the end of
  // the test.
  auto stopped = std::async(std::launch::async, [&runtime] { runtime.reset(); });
  EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready) << "the runtime waits for the hanging fetch";
}

}  // namespace
}  // namespace velmo::emotes
