/*
 * Makes the diagnostics object reachable through named commands. Each handler works in two stages:
 * the outer function takes the arguments and returns a job, and the job's coroutine hands the
 * actual work to the blocking pool and awaits the outcome. Error texts become failed outcomes, and
 * a snapshot travels back as JSON.
 */
#include "connection/diagnostics_commands.hpp"

#include "connection/trust_store.hpp"
#include "core/runtime.hpp"
#include "velmo/build_settings.hpp"

namespace velmo::connection {

std::variant<Json, std::string> diagnostics_snapshot(Diagnostics& diagnostics) {
  // The flag, the records and the trust store are read one after another, not under a common lock,
  // so a switch in between can show in one part and not in another.
  const bool enabled = diagnostics.debug_enabled();
  Json records = Json::array();
  for (const auto& record : diagnostics.records()) records.push_back(record.to_json());
  auto store = TrustStore(TrustStore::in(diagnostics.data_dir())).read();
  // An unreadable store fails the whole snapshot, records included; a missing store file just
  // gives an empty object.
  if (auto* error = std::get_if<std::string>(&store)) return *error;
  Json trusted = Json::object();
  for (const auto& [endpoint, fingerprint] : std::get<TrustedCertificates>(store)) trusted[endpoint] = fingerprint;

  Json snapshot;
  snapshot["enabled"] = enabled;
  snapshot["path"] = diagnostics.log_path().string();
  snapshot["records"] = std::move(records);
  snapshot["trusted"] = std::move(trusted);
  snapshot["version"] = std::string(settings::kVersion);
  return snapshot;
}

namespace {

Outcome from_error(const std::optional<std::string>& error) { return error ? Outcome::fail(*error) : Outcome::ok(); }

}  // namespace

void register_commands(CommandTable& table, const CommandDeps& deps) {
  // The handlers capture the two referenced objects, not deps, so deps may be a temporary, but
  // Runtime and Diagnostics must outlive the handlers in the table.
  Runtime& runtime = deps.runtime;
  Diagnostics& diagnostics = deps.diagnostics;
  // Each blocking step is a named local: GCC 12 destroys temporaries of a co_await expression twice.
  table.add("get_connection_diagnostics", [&runtime, &diagnostics](Args&) -> Job {
    // The coroutine reads its captures through this lambda object, so the job must stay alive
    // until the coroutine has finished.
    return [&runtime, &diagnostics]() -> asio::awaitable<Outcome> {
      auto work = [&diagnostics] {
        auto snapshot = diagnostics_snapshot(diagnostics);
        if (auto* error = std::get_if<std::string>(&snapshot)) return Outcome::fail(*error);
        return Outcome::ok(std::get<Json>(std::move(snapshot)));
      };
      Outcome result = co_await run_blocking(runtime.blocking(), std::move(work));
      co_return result;
    };
  });
  table.add("clear_connection_diagnostics", [&runtime, &diagnostics](Args&) -> Job {
    return [&runtime, &diagnostics]() -> asio::awaitable<Outcome> {
      auto work = [&diagnostics] { return from_error(diagnostics.clear()); };
      Outcome result = co_await run_blocking(runtime.blocking(), std::move(work));
      co_return result;
    };
  });
  table.add("set_connection_debug", [&runtime, &diagnostics](Args& args) -> Job {
    // Read here and copied into the job, since the coroutine runs later and does not capture args.
    const bool enabled = args.boolean("enabled");
    return [&runtime, &diagnostics, enabled]() -> asio::awaitable<Outcome> {
      auto work = [&diagnostics, enabled] { return from_error(diagnostics.set_debug(enabled)); };
      Outcome result = co_await run_blocking(runtime.blocking(), std::move(work));
      co_return result;
    };
  });
  table.add("trust_connection_certificate", [&runtime, &diagnostics](Args& args) -> Job {
    auto endpoint = args.string("endpoint");
    auto fingerprint = args.string("fingerprint");
    return [&runtime, &diagnostics, endpoint, fingerprint]() -> asio::awaitable<Outcome> {
      // Holds its own copies of both texts, so the work does not depend on the job's captures.
      auto work = [&diagnostics, endpoint, fingerprint] {
        return from_error(diagnostics.trust_certificate(endpoint, fingerprint));
      };
      Outcome result = co_await run_blocking(runtime.blocking(), std::move(work));
      co_return result;
    };
  });
  table.add("forget_connection_certificate", [&runtime, &diagnostics](Args& args) -> Job {
    auto endpoint = args.string("endpoint");
    return [&runtime, &diagnostics, endpoint]() -> asio::awaitable<Outcome> {
      auto work = [&diagnostics, endpoint] { return from_error(diagnostics.forget_certificate(endpoint)); };
      Outcome result = co_await run_blocking(runtime.blocking(), std::move(work));
      co_return result;
    };
  });
}

}  // namespace velmo::connection
