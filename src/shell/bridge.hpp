#pragma once

#include "app/app.hpp"
#include "core/event_buffer.hpp"
#include "core/event_sink.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmo::shell {

// The page's script interface: invoke(command, args) → promise and
// listen(event, handler) → unsubscribe, injected before any page script.
std::string bridge_user_script();

// Carries commands from the page into the core and the core's events back.
// Events become JSON text on the thread that emits them, wait in the bounded
// event buffer, and reach the page as one batch per main-loop turn, passed as a
// function argument: no script is ever built from data.
class PageBridge final : public EventSink {
 public:
  PageBridge();
  ~PageBridge() override;

  // Connects to the view's content manager; the core and the view must outlive
  // the bridge's use, or detach must be called first.
  void attach(WebKitWebView* view, WebKitUserContentManager* content, app::App& app);

  void emit(const std::string& event, Json payload) override;
  void emit_json(std::string_view event, std::string_view payload_json) override;
  void close() override;
  void begin_burst() override { buffer_.begin_burst(); }
  void end_burst() override { buffer_.end_burst(); }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean flush(gpointer self);
  static void delivered(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean give_back_memory(gpointer self);
  void schedule_flush();

  WebKitWebView* view_ = nullptr;
  app::App* app_ = nullptr;
  std::mutex mutex_;
  guint flush_source_ = 0;   // the scheduled flush, 0 when none
  bool delivering_ = false;  // a batch is with the page
  // GTK thread only: a flood's big batches went through, and once it has been
  // quiet for a moment the memory they took goes back to the system.
  bool flooded_ = false;
  guint give_back_source_ = 0;
  GCancellable* cancellable_ = g_cancellable_new();
  EventBuffer::Batch batch_;  // the GTK thread's, reused from batch to batch
  EventBuffer buffer_;
  // Held by the bridge alone; a command's answer that arrives after it is gone
  // finds it expired and sends nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmo::shell
