/*
 * Implements the update check and the update installation as coroutines behind two commands. Both
 * rely on a channel's listing. A check compares its newest entry with the running version; an
 * installation finds the requested version, fetches its signature, downloads to a ".part" file,
 * verifies that, renames it, starts the installer and schedules the end of the program. File work
 * goes through run_blocking, network waits are bounded by deadlines, and failures end up as German
 * texts in the Outcome.
 */
#include "update/updater.hpp"

#include "platform/process_info.hpp"
#include "storage/data_dir.hpp"
#include "update/download_file.hpp"
#include "update/installer_launch.hpp"
#include "update/installer_signature.hpp"
#include "velmo/build_settings.hpp"
#include "web_client/deadline.hpp"
#include "web_client/http_text.hpp"
#include "web_client/https_client.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace velmo::update {

namespace {

using web_client::Failure;
using web_client::Stage;

constexpr std::string_view kFolderName = "VelmoPendix-update";
constexpr std::string_view kStarted = "Der Installer startet, VelmoChat wird dafür beendet.";
constexpr std::string_view kBadSignature = "Signatur der Update-Datei ungültig.";

// The texts of the update server's failures, as the user reads them.
std::string failure_text(const Failure& failure) {
  switch (failure.stage) {
    case Stage::connect:
      return "Update-Server nicht erreichbar: " + failure.message;
    case Stage::handshake:
      return "SSL-Verbindung zum Update-Server fehlgeschlagen: " + failure.message;
    default:
      return failure.message;
  }
}

// The response stage makes failure_text return the text unchanged.
Failure final_failure(std::string text) { return Failure{Stage::response, std::move(text)}; }

}  // namespace

UpdateConfig UpdateConfig::from_build_settings(storage::PathEnvironment paths) {
  UpdateConfig config;
  config.radio_host = std::string(settings::kRadioHost);
  config.port = settings::kWebPort;
  config.repository_path = std::string(settings::kUpdatePath);
  config.installer_suffix = std::string(settings::kInstallerSuffix);
  config.public_key_hex = std::string(settings::kUpdatePublicKey);
  config.current = parse_version(settings::kVersion).value_or(Version{});
  std::error_code ec;
  config.temp_dir = std::filesystem::temp_directory_path(ec);
  if (ec) config.temp_dir = "/tmp";
  config.program_dir = platform::program_dir();
  // The closure owns the paths and is asked at install time, not now.
  config.portable = [paths = std::move(paths)] { return storage::portable_mode(paths); };
  config.exit_program = [](int code) {
    // Leave at once, as an installer expects: static destructors must not run
    // while the window's thread is still busy.
    std::fflush(nullptr);
    // _Exit does not write out stdio buffers, hence the flush before it.
    std::_Exit(code);
  };
  return config;
}

Updater::Updater(Runtime& runtime, EventSink& events, UpdateConfig config)
    : runtime_(runtime), events_(events), config_(std::move(config)) {}

asio::awaitable<web_client::Result<std::vector<Release>>> Updater::read_listing(const std::string& channel) {
  // The name becomes part of the request path, so just these two words are let through.
  if (channel != "stable" && channel != "beta") co_return final_failure("Unbekannter Update-Kanal.");
  auto body = co_await web_client::within(
      config_.timing.index_timeout,
      web_client::fetch_update_body(host(), config_.repository_path + "/" + channel + "/", kListingMaxBody));
  // An empty optional from within means the deadline passed; a failure inside it came from the
  // request.
  if (!body) co_return final_failure("Zeitüberschreitung beim Update-Server.");
  if (!body->ok()) co_return final_failure(failure_text(body->failure()));
  co_return parse_release_listing(to_valid_utf8(body->value()), config_.installer_suffix);
}

asio::awaitable<Outcome> Updater::check_update(std::string channel) {
  auto listing = co_await read_listing(channel);
  if (!listing.ok()) co_return Outcome::fail(listing.failure().message);
  // An empty channel is not an error: latest stays null and compare 0. Otherwise compare is 1 when
  // the channel is ahead, -1 when the running version is, and 0 when they match.
  Json latest = nullptr;
  int compare = 0;
  if (!listing.value().empty()) {
    const Version newest = listing.value().front().version;
    latest = to_string(newest);
    compare = newest > config_.current ? 1 : newest < config_.current ? -1 : 0;
  }
  co_return Outcome::ok(
      Json{{"channel", channel}, {"current", to_string(config_.current)}, {"latest", latest}, {"compare", compare}});
}

asio::awaitable<web_client::Result<std::string>> Updater::fetch_signature(const std::string& path) {
  auto body = co_await web_client::within(config_.timing.index_timeout,
                                          web_client::fetch_update_body(host(), path, kSignatureMaxBody));
  if (!body) co_return final_failure("Zeitüberschreitung beim Update-Server.");
  // rfind with position 0 tests the start of the message. A message with that prefix is thus
  // reported as a bad signature, while other failures, such as a refused connection, keep their
  // own texts.
  if (!body->ok()) {
    // A release without its signature cannot be trusted, whatever the server says.
    if (body->failure().message.rfind("Update-Server antwortet: ", 0) == 0)
      co_return final_failure(std::string(kBadSignature));
    co_return final_failure(failure_text(body->failure()));
  }
  co_return std::move(body->value());
}

// Fetches path into part and returns nothing on success. The size must be announced up front,
// since it bounds what is stored, drives the percentage and decides at the end whether the file is
// complete. On failure the partial file is left for the caller to remove.
asio::awaitable<std::optional<std::string>> Updater::download(const std::string& path,
                                                              const std::filesystem::path& part) {
  const auto read_timeout = config_.timing.read_timeout;
  auto opened = co_await web_client::within(read_timeout, web_client::open_update_get(host(), path));
  if (!opened) co_return "Zeitüberschreitung beim Herunterladen.";
  if (!opened->ok()) co_return failure_text(opened->failure());
  web_client::OpenedResponse& response = opened->value();
  const auto announced = web_client::content_length(response.header_text);
  if (!announced) co_return "Update-Server nennt keine Dateigröße.";
  if (*announced < 1 || *announced > kMaxInstallerBytes) co_return "Ungültige Dateigröße der Update-Datei.";
  const std::uint64_t size = *announced;

  // Returning early destroys this object, which closes the descriptor before the caller deletes
  // the file.
  auto file = std::make_shared<PartialFile>();
  auto create = [&] { return file->create(part); };
  if (auto error = co_await run_blocking(runtime_.blocking(), create)) co_return error;

  std::uint64_t received = 0;
  int last_percent = -1;
  // The bytes that came with the header are the first write; every write is
  // followed by its percentage when that is new. Nothing beyond the announced
  // size is stored.
  std::string chunk = std::move(response.body);
  for (bool first = true;; first = false) {
    if (!first) {
      // Checked before reading, so a connection the server keeps open does not stall a finished
      // download.
      if (received >= size) break;
      chunk.clear();
      auto got = co_await web_client::within(read_timeout, response.connection->read_some(chunk, kDownloadPiece));
      if (!got) co_return "Zeitüberschreitung beim Herunterladen.";
      if (!got->ok()) co_return got->failure().message;
      if (got->value() == 0) break;
    }
    // With 1000 bytes announced and 900 received, a chunk of 300 is cut to 100. The difference
    // cannot wrap, as received never exceeds size.
    if (chunk.size() > size - received) chunk.resize(static_cast<std::size_t>(size - received));
    const std::size_t count = chunk.size();
    // The work reads `chunk` by reference while this coroutine waits for it.
    auto write = [&] { return file->write(chunk); };
    auto error = co_await run_blocking(runtime_.blocking(), write);
    if (error) co_return error;
    received += count;
    // 65536 of 1000000 bytes give 6, rounded down, so 100 appears only with the last byte. At the
    // size limit the product is about 2.1e10, which needs the 64-bit type.
    const int percent = static_cast<int>(std::min(received, size) * 100 / size);
    // At most 101 events go out, 0 to 100, however small the reads are.
    if (percent != last_percent) {
      events_.emit("update-progress", percent);
      last_percent = percent;
    }
  }
  response.connection.reset();
  auto finish = [&] { return file->finish(); };
  if (auto error = co_await run_blocking(runtime_.blocking(), finish)) co_return error;
  // Tested after finish so that the file is closed either way.
  if (received < size) co_return "Download unvollständig, bitte erneut versuchen.";
  co_return std::nullopt;
}

// Steps run from cheap to costly: version, listing and key are settled before the disk is touched,
// and the small signature is fetched before the large download.
asio::awaitable<Outcome> Updater::install_update(std::string channel, std::string version_text) {
  const auto version = parse_version(version_text);
  if (!version) co_return Outcome::fail("Ungültige Version.");
  auto listing = co_await read_listing(channel);
  if (!listing.ok()) co_return Outcome::fail(listing.failure().message);
  const auto& releases = listing.value();
  // The version is looked up afresh in the listing, and the file name is taken from there, not
  // from the caller.
  const auto release =
      std::find_if(releases.begin(), releases.end(), [&](const Release& r) { return r.version == *version; });
  if (release == releases.end())
    co_return Outcome::fail("Version " + version_text + " ist im Kanal nicht (mehr) vorhanden.");
  // Without a usable key no installer can be trusted; say so before downloading.
  const auto key = parse_public_key(config_.public_key_hex);
  if (!key) co_return Outcome::fail(std::string(kBadSignature));

  const std::filesystem::path folder = config_.temp_dir / kFolderName;
  auto prepare = [&] { return prepare_private_folder(folder); };
  if (auto error = co_await run_blocking(runtime_.blocking(), prepare)) co_return Outcome::fail(*error);
  const std::filesystem::path target = folder / release->file_name;
  const std::filesystem::path part = folder / (release->file_name + ".part");
  const std::string remote = config_.repository_path + "/" + channel + "/" + release->file_name;

  auto signature = co_await fetch_signature(remote + ".sig");
  if (!signature.ok()) co_return Outcome::fail(signature.failure().message);

  // From here on an unfinished or unverified download is removed, never left
  // where it could be mistaken for the installer.
  auto fail_and_remove = [&](std::string text) -> asio::awaitable<Outcome> {
    // A failed removal is ignored so that the original error is the one reported.
    auto remove = [&] {
      std::error_code ignored;
      return std::filesystem::remove(part, ignored);
    };
    co_await run_blocking(runtime_.blocking(), remove);
    co_return Outcome::fail(std::move(text));
  };
  if (auto error = co_await download(remote, part)) co_return co_await fail_and_remove(*error);
  // Works on the closed ".part" file, before it gets its final name.
  auto verify = [&] { return verify_file_signature(part, signature.value(), *key); };
  const bool valid = co_await run_blocking(runtime_.blocking(), verify);
  if (!valid) co_return co_await fail_and_remove(std::string(kBadSignature));
  auto rename = [&]() -> std::optional<std::string> {
    std::error_code ec;
    // Both names lie in the same folder, so this is a plain rename that replaces an earlier
    // download of the same release.
    std::filesystem::rename(part, target, ec);
    if (ec) return ec.message();
    return std::nullopt;
  };
  auto renamed = co_await run_blocking(runtime_.blocking(), rename);
  if (renamed) co_return co_await fail_and_remove(*renamed);

  // An empty portable function counts as standard mode.
  const auto arguments = installer_arguments(config_.portable && config_.portable(), config_.program_dir);
  auto start = [&] { return config_.start_installer(target, arguments); };
  auto started = co_await run_blocking(runtime_.blocking(), start);
  // The renamed file stays in the folder here, since fail_and_remove deals only with the ".part"
  // name.
  if (started) co_return Outcome::fail("Installer konnte nicht gestartet werden: " + *started);

  // The page shows the answer before the window goes, and the installer finds
  // the program's files free.
  asio::co_spawn(
      runtime_.io(),
      [delay = config_.timing.exit_delay, exit = config_.exit_program]() -> asio::awaitable<void> {
        // The closure holds copies of the delay and the exit function, so it does not depend on
        // the Updater while waiting.
        asio::steady_timer timer(co_await asio::this_coro::executor, delay);
        co_await timer.async_wait(asio::use_awaitable);
        if (exit) exit(0);
      },
      asio::detached);
  co_return Outcome::ok(std::string(kStarted));
}

void register_commands(CommandTable& table, const CommandDeps& deps) {
  // Jobs keep this bare pointer, so the Updater must outlive each job made from the table.
  Updater* updater = &deps.updater;
  table.add("check_update", [updater](Args& args) -> Job {
    // Arguments are read when the job is made; the job itself carries copies and starts no work
    // until it is called.
    std::string channel = args.string("channel");
    return [updater, channel]() -> asio::awaitable<Outcome> { co_return co_await updater->check_update(channel); };
  });
  table.add("install_update", [updater](Args& args) -> Job {
    std::string channel = args.string("channel");
    std::string version = args.string("version");
    return [updater, channel, version]() -> asio::awaitable<Outcome> {
      co_return co_await updater->install_update(channel, version);
    };
  });
}

}  // namespace velmo::update
