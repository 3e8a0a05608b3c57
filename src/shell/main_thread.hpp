#pragma once

#include <glib.h>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <type_traits>
#include <utility>

namespace velmo::shell {

// Runs `work` on the GTK main thread (the default main context) and resumes the
// calling coroutine on its own executor with the result, once the work has run.
// GTK objects may only be touched there.
template <class F>
asio::awaitable<std::invoke_result_t<F>> on_main_thread(F work) {
  using Result = std::invoke_result_t<F>;
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(Result)>(
      [work = std::move(work)](auto handler) mutable {
        using Handler = decltype(handler);
        struct Call {
          F work;
          Handler handler;
        };
        auto* call = new Call{std::move(work), std::move(handler)};
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
              auto* call = static_cast<Call*>(data);
              Result result = call->work();
              auto executor = asio::get_associated_executor(call->handler);
              asio::post(executor, [handler = std::move(call->handler), result = std::move(result)]() mutable {
                std::move(handler)(std::move(result));
              });
              return G_SOURCE_REMOVE;
            },
            call, [](gpointer data) { delete static_cast<Call*>(data); });
      },
      asio::use_awaitable);
}

}  // namespace velmo::shell
