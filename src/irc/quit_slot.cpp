/*
 * Suspends the awaiting coroutine until signalled() holds, testing it again after every receive.
 */
#include "irc/quit_slot.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/use_awaitable.hpp>

namespace velmo::irc {

asio::awaitable<void> QuitSlot::wait() {
  while (!signalled()) co_await signal_.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
}

}  // namespace velmo::irc
