#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmo {

// The core's asynchronous runtime: an io_context served by a few threads for
// network and command work, and a separate pool for blocking file and process work.
class Runtime {
 public:
  explicit Runtime(unsigned io_threads = 2, unsigned blocking_threads = 2);
  ~Runtime();

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  asio::thread_pool& blocking() { return blocking_; }

  // Stops both halves and joins their threads; later calls do nothing.
  void stop();

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
  bool stopped_ = false;
};

// Runs `work` on the blocking pool and resumes the caller on its own executor.
// `work` must not throw: expected failures are part of its result.
// Name a capturing lambda before awaiting this: GCC 12 destroys a lambda
// temporary written inside a co_await expression twice, which frees its captured
// strings and paths twice.
template <class F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(asio::thread_pool& pool, F work) {
  using Result = std::invoke_result_t<F>;
  // A named local, not a temporary inside the co_await: GCC 12 destroys
  // temporaries of a co_await expression twice.
  auto task = [work = std::move(work)]() mutable -> asio::awaitable<Result> { co_return work(); };
  Result result = co_await asio::co_spawn(pool, std::move(task), asio::use_awaitable);
  co_return result;
}

}  // namespace velmo
