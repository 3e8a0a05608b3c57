#pragma once

#include "app/app.hpp"
#include "core/event_sink.hpp"

#include <webkit2/webkit2.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmo::shell {

// The page's script interface: invoke(command, args) → promise and
// listen(event, handler) → unsubscribe, injected before any page script.
std::string bridge_user_script();

// Carries commands from the page into the core and the core's events back.
// Events are queued from any thread and handed to the page once per main-loop
// turn, as one JSON text passed as a function argument: no script is ever built
// from data.
class PageBridge final : public EventSink {
 public:
  PageBridge() = default;
  ~PageBridge() override;

  // Connects to the view's content manager; the core and the view must outlive
  // the bridge's use, or detach must be called first.
  void attach(WebKitWebView* view, WebKitUserContentManager* content, app::App& app);

  void emit(const std::string& event, Json payload) override;

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean flush(gpointer self);

  WebKitWebView* view_ = nullptr;
  app::App* app_ = nullptr;
  std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> pending_;
  guint flush_source_ = 0;  // the scheduled flush, 0 when none
};

}  // namespace velmo::shell
