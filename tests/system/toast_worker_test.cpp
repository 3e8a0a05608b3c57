#include "system/toast_worker.hpp"

#include "core/runtime.hpp"
#include "support/recording_sink.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmo::system {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A desktop that records what it was asked to show and, when told so, hangs until released.
class FakeDesktop {
 public:
  ToastPresenter presenter() {
    return [this](const ToastText& text) -> std::optional<std::string> {
      std::unique_lock lock(mutex_);
      shown_.push_back({text, Clock::now()});
      changed_.notify_all();
      changed_.wait(lock, [&] { return !hang_; });
      return failure_;
    };
  }

  void hang(bool on) {
    std::lock_guard lock(mutex_);
    hang_ = on;
    changed_.notify_all();
  }
  void fail_with(std::optional<std::string> reason) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reason);
  }

  bool wait_for_count(std::size_t count, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return shown_.size() >= count; });
  }

  std::vector<std::pair<ToastText, Clock::time_point>> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<ToastText, Clock::time_point>> shown_;
  bool hang_ = false;
  std::optional<std::string> failure_;
};

class ToastWorkerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    desktop_.hang(false);
    runtime_.stop();
  }

  std::shared_ptr<ToastWorker> make_worker(ToastTiming timing) {
    return ToastWorker::create(runtime_.io(), runtime_.blocking(), diagnostics_, desktop_.presenter(), timing, [this] {
      std::lock_guard lock(rest_mutex_);
      rested_.notify_all();
    });
  }

  // Until the worker has nothing left to do: no loop, no call to the desktop.
  bool wait_for_rest(ToastWorker& worker) {
    std::unique_lock lock(rest_mutex_);
    return rested_.wait_for(lock, 5s, [&] { return worker.at_rest(); });
  }

  std::size_t failure_records() {
    std::size_t n = 0;
    for (const auto& r : diagnostics_.records())
      if (r.phase == "Benachrichtigung" && r.message == "Desktop-Meldung fehlgeschlagen." && r.error) ++n;
    return n;
  }

  std::mutex rest_mutex_;
  std::condition_variable rested_;
  test::RecordingSink sink_;
  connection::Diagnostics diagnostics_{sink_};
  FakeDesktop desktop_;
  Runtime runtime_;
};

TEST_F(ToastWorkerTest, FiveQuickCallsBecomeTwoToastsSpacedApart) {
  const ToastTiming timing{.spacing = 1000ms, .show_limit = 2s};
  auto worker = make_worker(timing);
  const auto start = Clock::now();
  for (int i = 1; i <= 5; ++i) {
    worker->show("Titel " + std::to_string(i), "Text " + std::to_string(i));
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(desktop_.wait_for_count(2));
  // Nothing else arrived, so the worker ends after the spacing without a third toast.
  ASSERT_TRUE(wait_for_rest(*worker));

  const auto shown = desktop_.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].first, (ToastText{"Titel 1", "Text 1"}));
  EXPECT_EQ(shown[1].first, (ToastText{"Titel 5", "(4 Meldungen) Text 5"}));
  EXPECT_LT(shown[0].second - start, 500ms) << "the first toast is shown at once";
  // The worker measures the spacing from its own clock reading before the first
  // toast; the fake desktop notes the time a moment later, so its gap may come
  // out a little short of the spacing without the worker having hurried.
  EXPECT_GE(shown[1].second - shown[0].second, timing.spacing - 20ms);
  EXPECT_EQ(failure_records(), 0u);
}

TEST_F(ToastWorkerTest, ACallAfterTheWorkerEndedStartsANewOne) {
  auto worker = make_worker({.spacing = 100ms, .show_limit = 2s});
  worker->show("a", "1");
  ASSERT_TRUE(desktop_.wait_for_count(1));
  ASSERT_TRUE(wait_for_rest(*worker));
  worker->show("b", "2");
  ASSERT_TRUE(desktop_.wait_for_count(2));
  EXPECT_EQ(desktop_.shown()[1].first, (ToastText{"b", "2"}));
}

TEST_F(ToastWorkerTest, FailureBecomesADiagnosticOnly) {
  desktop_.fail_with("Dienst nicht erreichbar");
  auto worker = make_worker({.spacing = 100ms, .show_limit = 2s});
  worker->show("a", "1");
  ASSERT_TRUE(sink_.wait_for([](const auto& events) { return !events.empty(); }));
  EXPECT_EQ(failure_records(), 1u);
  const auto payloads = sink_.payloads("irc-diagnostic");
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0]["phase"], "Benachrichtigung");
  EXPECT_EQ(payloads[0]["error"], true);
}

TEST_F(ToastWorkerTest, HangingDesktopIsAbandonedAfterTheLimit) {
  desktop_.hang(true);
  const ToastTiming timing{.spacing = 100ms, .show_limit = 300ms};
  auto worker = make_worker(timing);
  const auto start = Clock::now();
  worker->show("hängt", "1");
  ASSERT_TRUE(sink_.wait_for([](const auto& events) { return !events.empty(); }, 5s));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, timing.show_limit);
  EXPECT_LT(waited, 3s);
  EXPECT_EQ(failure_records(), 1u);

  // While the abandoned call still hangs, a new toast does not pile up behind it.
  worker->show("noch einer", "2");
  ASSERT_TRUE(sink_.wait_for([](const auto& events) { return events.size() >= 2; }, 5s));
  EXPECT_EQ(desktop_.shown().size(), 1u);

  // Once the desktop answers again, toasts are shown as before.
  desktop_.hang(false);
  ASSERT_TRUE(wait_for_rest(*worker));
  worker->show("wieder da", "3");
  ASSERT_TRUE(desktop_.wait_for_count(2));
  EXPECT_EQ(desktop_.shown()[1].first, (ToastText{"wieder da", "3"}));
  EXPECT_EQ(failure_records(), 2u);
}

}  // namespace
}  // namespace velmo::system
