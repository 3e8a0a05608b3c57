/*
 * Registers the desktop commands on the core, backed by the platform's notifier, link launcher and
 * font list. Link and font calls go to the blocking pool, and toasts go to a shared worker. The
 * link and font handlers hold a reference to the core, which must therefore outlive them and their
 * jobs.
 */
#include "system/desktop_commands.hpp"

#include "core/core.hpp"
#include "platform/desktop.hpp"
#include "platform/notifier.hpp"
#include "system/installed_fonts.hpp"
#include "system/notification_icon.hpp"
#include "system/open_url.hpp"
#include "system/toast_worker.hpp"

namespace velmo::system {

namespace {

// The returned function shares ownership of the notifier and keeps the icon path worked out here,
// so both last as long as any copy of it.
ToastPresenter desktop_presenter() {
  std::shared_ptr<platform::Notifier> notifier = platform::make_libnotify_notifier("VelmoChat");
  return [notifier, icon = notification_icon_path()](const ToastText& text) -> std::optional<std::string> {
    // Runs before every toast, since the notifier is given a path and not the image itself. An
    // error here is returned at once and the toast is not shown.
    if (auto error = ensure_notification_icon(icon, chat_icon_png())) return error;
    return notifier->show(text.title, text.body, icon);
  };
}

}  // namespace

void register_desktop_commands(Core& core) {
  // The handler and its jobs share ownership of this one worker, so it outlives this function and
  // stays alive while a job still holds it.
  auto toasts =
      ToastWorker::create(core.runtime().io(), core.runtime().blocking(), core.diagnostics(), desktop_presenter());
  core.commands().add("show_toast", [toasts](Args& args) -> Job {
    auto title = args.string("title");
    auto body = args.string("body");
    return [toasts, title = std::move(title), body = std::move(body)]() -> asio::awaitable<Outcome> {
      toasts->show(title, body);
      co_return Outcome::ok();
    };
  });

  core.commands().add("open_url", [&core](Args& args) -> Job {
    auto url = args.string("url");
    return [&core, url = std::move(url)]() -> asio::awaitable<Outcome> {
      // A refused link is answered here without using a pool thread.
      if (!is_openable_url(url)) co_return Outcome::fail("Ungültiger Link");
      // The job is a named local: GCC 12 destroys the captures of a temporary
      // lambda inside a co_await expression twice.
      auto launch = [url] { return platform::launch_default_for_uri(url); };
      auto error = co_await run_blocking(core.runtime().blocking(), std::move(launch));
      if (error) co_return Outcome::fail("Link konnte nicht geöffnet werden: " + *error);
      co_return Outcome::ok();
    };
  });

  core.commands().add("get_installed_fonts", [&core](Args&) -> Job {
    return [&core]() -> asio::awaitable<Outcome> {
      auto list = [] { return font_family_list(platform::font_family_names()); };
      auto families = co_await run_blocking(core.runtime().blocking(), std::move(list));
      co_return Outcome::ok(Json(std::move(families)));
    };
  });
}

}  // namespace velmo::system
