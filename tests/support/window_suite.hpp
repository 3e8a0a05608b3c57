#pragma once

#include "app/app.hpp"
#include "shell/app_window.hpp"
#include "shell/bridge.hpp"
#include "support/temp_dir.hpp"
#include "support/web_view_calls.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace velmo::test {

// Nothing to start beside the window.
struct NoCompanion {};

// The program's window with its own app. Settings and data go to a temporary
// directory. The companion (a window manager, say) starts before the window and
// stops after it.
// Points the user's folders into `dir` before anything below reads them.
struct PrivateFolders {
  explicit PrivateFolders(const TempDir& dir) {
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  }
};

template <class Companion>
struct WindowProgram {
  TempDir dir;
  PrivateFolders folders{dir};
  Companion companion;
  shell::PageBridge bridge;
  app::App app{bridge, app::Desktop::real()};
  shell::AppWindow window{app, bridge};
};

// A test suite around one window, built once for the whole suite as the program
// builds it once. Every test is skipped when there is no display.
template <class Companion = NoCompanion>
class WindowSuite : public ::testing::Test {
 protected:
  using Program = WindowProgram<Companion>;

  // Builds the window with the window commands and waits for the page; `prepare`
  // runs before the window is set up. False when there is no window to test.
  static bool open_window(const std::function<void(Program&)>& prepare = {}) {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    program_ = new Program;
    if (prepare) prepare(*program_);
    shell::register_window_commands(program_->app, program_->window);
    std::string error;
    if (!program_->window.set_up(error)) {
      ADD_FAILURE() << error;
      return false;
    }
    wait_for_page(view());
    return true;
  }

  static void TearDownTestSuite() {
    delete program_;
    program_ = nullptr;
  }
  void SetUp() override {
    if (!program_) GTEST_SKIP() << "no display";
  }

  static WebKitWebView* view() { return program_->window.view(); }
  static GtkWindow* window() { return program_->window.window(); }
  static shell::PageBridge& bridge() { return program_->bridge; }

  static inline Program* program_ = nullptr;
};

}  // namespace velmo::test
