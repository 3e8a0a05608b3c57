/*
 * Fills the command table with the system commands. Handlers read their arguments when a job is
 * made and do the work when it runs, with link opening and font listing sent to the blocking pool.
 * The launcher, the font lister and the greeting settings are copied into the handlers, while the
 * runtime and the toast worker are only referred to and must outlive the table and its jobs.
 */
#include "system/commands.hpp"

#include "system/app_version.hpp"
#include "system/installed_fonts.hpp"
#include "system/open_url.hpp"

namespace velmo::system {

void register_commands(CommandTable& table, const CommandDeps& deps) {
  register_version_commands(table);
  register_greeting_commands(table, deps.greeting);

  table.add("show_toast", [toasts = &deps.toasts](Args& args) -> Job {
    auto title = args.string("title");
    auto body = args.string("body");
    return [toasts, title = std::move(title), body = std::move(body)]() -> asio::awaitable<Outcome> {
      toasts->show(title, body);
      // Answers ok as soon as show returns; a toast that fails later does not change the answer.
      co_return Outcome::ok();
    };
  });

  table.add("open_url", [&runtime = deps.runtime, open_uri = deps.open_uri](Args& args) -> Job {
    auto url = args.string("url");
    return [&runtime, open_uri, url = std::move(url)]() -> asio::awaitable<Outcome> {
      // Checked before anything is launched, so a refused link does not reach open_uri.
      if (!is_openable_url(url)) co_return Outcome::fail("Ungültiger Link");
      // The job is a named local: GCC 12 destroys the captures of a temporary
      // lambda inside a co_await expression twice.
      auto launch = [open_uri, url] { return open_uri(url); };
      auto error = co_await run_blocking(runtime.blocking(), std::move(launch));
      if (error) co_return Outcome::fail("Link konnte nicht geöffnet werden: " + *error);
      co_return Outcome::ok();
    };
  });

  table.add("get_installed_fonts", [&runtime = deps.runtime, fonts = deps.font_families](Args&) -> Job {
    return [&runtime, fonts]() -> asio::awaitable<Outcome> {
      auto list = [fonts] { return font_family_list(fonts()); };
      auto families = co_await run_blocking(runtime.blocking(), std::move(list));
      co_return Outcome::ok(Json(std::move(families)));
    };
  });
}

}  // namespace velmo::system
