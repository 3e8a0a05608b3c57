/*
 * Fetches the emote catalogue, compares it with the cached copy and keeps both up to date. A load
 * reads the cache file first, then asks the site, and answers with the fresh table or, failing
 * that, the cached one. The first load that has a catalogue hands it to a background loop, which
 * syncs the images, fetches again after each interval and announces differences. File reads and
 * writes go through the runtime's blocking executor, so they do not hold up the coroutines.
 */
#include "emotes/emote_catalogue.hpp"

#include "emotes/catalogue_scanner.hpp"
#include "emotes/image_cache.hpp"
#include "storage/atomic_write.hpp"
#include "storage/data_dir.hpp"
#include "velmo/build_settings.hpp"
#include "web_client/deadline.hpp"
#include "web_client/https_client.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace velmo::emotes {

EmoteConfig EmoteConfig::from_build_settings(storage::PathEnvironment paths) {
  EmoteConfig config;
  config.paths = std::move(paths);
  config.community_host = std::string(settings::kCommunityHost);
  config.community_domain = std::string(settings::kCommunityDomain);
  config.port = settings::kWebPort;
  return config;
}

std::filesystem::path EmoteConfig::resolved_data_dir() const {
  // A set data_dir wins over `paths`. Nothing is stored, so the lookup is repeated on each call.
  return data_dir.empty() ? storage::app_data_dir(paths) : data_dir;
}

EmoteCatalogue::EmoteCatalogue(Runtime& runtime, EventSink& events, EmoteConfig config)
    : runtime_(runtime), events_(events), config_(std::move(config)) {}

asio::awaitable<web_client::Result<Catalogue>> EmoteCatalogue::fetch_catalogue() {
  const web_client::WebHost host{config_.community_host, config_.port};
  auto body =
      co_await web_client::within(config_.timing.catalogue_timeout,
                                  web_client::fetch_checked(host, std::string(kCataloguePath), kCatalogueMaxBody));
  // Two layers can fail: an empty outer value means the time ran out, while an inner failure comes
  // from the request itself and is passed on unchanged.
  if (!body) co_return web_client::Failure{web_client::Stage::response, "Zeitüberschreitung"};
  if (!body->ok()) co_return body->failure();
  const std::string text = to_valid_utf8(body->value());
  auto table = scan_emote_table(text);
  if (!table.ok()) co_return table.failure();
  // The location cannot fail, as it has its own fallback, so only the table decides whether the
  // fetch succeeded.
  co_return Catalogue{emoji_location(text, config_.community_host, config_.community_domain), std::move(table.value())};
}

asio::awaitable<Outcome> EmoteCatalogue::load_emotes() {
  const auto cache_file = config_.cache_file();
  auto read_cache = [&cache_file] { return read_cache_file(cache_file); };
  // Read before the fetch because it serves twice: as the old state for the change lists and as
  // the answer when the site fails.
  const auto cached = co_await run_blocking(runtime_.blocking(), read_cache);
  auto fetched = co_await fetch_catalogue();
  if (fetched.ok()) {
    Catalogue fresh = std::move(fetched.value());
    if (!cached || *cached != fresh) {
      // The table is delivered even when its copy cannot be written.
      const std::string text = cache_file_text(fresh);
      // The lambda borrows local variables, which stay alive in the coroutine frame until the
      // awaited write is done. Its result is dropped on purpose.
      co_await run_blocking(runtime_.blocking(), [&] { return storage::atomic_write(cache_file, text); });
    }
    // Must come before start_refresh, which takes `fresh` away. Without a cached catalogue the
    // change lists stay empty.
    Json result = emote_set_json(fresh, cached ? &*cached : nullptr);
    start_refresh(std::move(fresh));
    co_return Outcome::ok(std::move(result));
  }
  if (cached) {
    // No previous catalogue is passed, since the cached one is itself the answer and there is
    // nothing to compare.
    Json result = emote_set_json(*cached, nullptr);
    start_refresh(*cached);
    co_return Outcome::ok(std::move(result));
  }
  co_return Outcome::fail("Emoticons nicht geladen (" + fetched.failure().message +
                          "), kein Zwischenspeicher vorhanden.");
}

void EmoteCatalogue::start_refresh(Catalogue current) {
  // The exchange sets the flag and returns its old value in one step, so of several simultaneous
  // loads only one sees false and starts the loop.
  if (refresh_started_.exchange(true)) return;
  // Nobody awaits the detached loop, and it uses members of this object, so the object must
  // outlive it.
  asio::co_spawn(runtime_.io(), refresh_loop(std::move(current)), asio::detached);
}

asio::awaitable<void> EmoteCatalogue::refresh_loop(Catalogue current) {
  // Runs once before the first wait, so images are synced at start-up even if the catalogue never
  // changes.
  co_await sync_image_cache(current, config_, runtime_.blocking());
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    timer.expires_after(config_.timing.refresh_interval);
    co_await timer.async_wait(asio::use_awaitable);
    auto fetched = co_await fetch_catalogue();
    // After a failed or unchanged fetch `current` stays as it is, and the next try follows one
    // full interval later.
    if (!fetched.ok() || fetched.value() == current) continue;
    Catalogue fresh = std::move(fetched.value());
    const std::string text = cache_file_text(fresh);
    const auto cache_file = config_.cache_file();
    co_await run_blocking(runtime_.blocking(), [&] { return storage::atomic_write(cache_file, text); });
    co_await sync_image_cache(fresh, config_, runtime_.blocking());
    // Sent after the image sync has finished, and before `current` is overwritten, because the
    // change lists need the old table.
    events_.emit("emotes-changed", emote_set_json(fresh, &current));
    current = std::move(fresh);
  }
}

void register_commands(CommandTable& table, const CommandDeps& deps) {
  // The job holds a reference to the catalogue, which must therefore outlive the command table and
  // its running jobs.
  table.add("load_emotes", [&catalogue = deps.catalogue](Args&) -> Job {
    return [&catalogue]() -> asio::awaitable<Outcome> { co_return co_await catalogue.load_emotes(); };
  });
}

}  // namespace velmo::emotes
