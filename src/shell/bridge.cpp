#include "shell/bridge.hpp"

#include "core/strict_json.hpp"

#include <malloc.h>

namespace velmo::shell {

namespace {

constexpr const char* kHandlerName = "velmo";
constexpr const char* kLogDomain = "velmo-chat";
// A batch this big means a flood; the allocator keeps what such batches took
// until it is told to give it back.
constexpr std::size_t kFloodBatchBytes = 1024 * 1024;
constexpr guint kQuietBeforeGivingBackMs = 1000;

// A command's outcome on its way back to the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;  // the page's, which the result value must belong to
  Outcome outcome;
  std::weak_ptr<bool> bridge;  // gone with the bridge and its view
};

gboolean send_reply(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  if (pending->bridge.expired()) {
    // A command that answers after its window has gone (a slow one, at the
    // end): its page no longer exists, and nothing is sent into it.
  } else if (pending->outcome.failed()) {
    webkit_script_message_reply_return_error_message(pending->reply, pending->outcome.error().c_str());
  } else {
    // The result travels as JSON text; the injected interface parses it.
    const std::string text = dump_json(pending->outcome.value());
    JSCValue* value = jsc_value_new_string(pending->context, text.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  }
  g_object_unref(pending->context);
  webkit_script_message_reply_unref(pending->reply);
  delete pending;
  return G_SOURCE_REMOVE;
}

}  // namespace

std::string bridge_user_script() {
  return R"JS((() => {
  const channel = window.webkit.messageHandlers.velmo;
  const listeners = new Map();
  const invoke = (command, args) =>
    channel.postMessage(JSON.stringify({ command: String(command), args: args ?? {} })).then(
      (text) => JSON.parse(text),
      (error) => Promise.reject(error instanceof Error ? error.message : String(error)));
  const listen = (event, handler) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (e) => handler(e);
    listeners.get(event).add(entry);
    return () => { listeners.get(event)?.delete(entry); };
  };
  const deliver = (batchText) => {
    for (const [event, payload] of JSON.parse(batchText)) {
      const handlers = listeners.get(event);
      if (!handlers) continue;
      const message = { event, payload };
      for (const handler of handlers) {
        try { handler(message); } catch (error) { console.error(error); }
      }
    }
  };
  Object.defineProperty(window, '__VELMO_IPC__', { value: Object.freeze({ invoke, listen }) });
  Object.defineProperty(window, '__velmoDeliver', { value: deliver });
})();
window.__VELMO_PLATFORM__ = "linux";
)JS";
}

PageBridge::PageBridge() : buffer_([this] { schedule_flush(); }) {}

PageBridge::~PageBridge() {
  alive_.reset();
  buffer_.close();
  std::lock_guard lock(mutex_);
  if (flush_source_ != 0) g_source_remove(flush_source_);
  if (give_back_source_ != 0) g_source_remove(give_back_source_);
  // A delivery still under way reports to nobody.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
}

void PageBridge::attach(WebKitWebView* view, WebKitUserContentManager* content, app::App& app) {
  {
    std::lock_guard lock(mutex_);
    view_ = view;
  }
  app_ = &app;
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
  g_signal_connect(content, "script-message-with-reply-received::velmo", G_CALLBACK(on_message), this);
  WebKitUserScript* script = webkit_user_script_new(bridge_user_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Events from before the view existed are waiting.
  if (buffer_.pending_bytes() > 0) schedule_flush();
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  webkit_script_message_reply_ref(reply);
  auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  const auto answer = [reply, context, alive = std::weak_ptr<bool>(bridge->alive_)](Outcome outcome) {
    g_main_context_invoke(nullptr, send_reply, new PendingReply{reply, context, std::move(outcome), alive});
  };

  char* text = jsc_value_to_string(message);
  // Strict, so an argument named twice is refused rather than resolved to its last value.
  std::string error;
  const Json request = parse_json_strict(text ? text : "", &error).value_or(Json());
  g_free(text);
  if (!error.empty()) {
    answer(Outcome::fail("Ungültiger Aufruf: " + error));
    return TRUE;
  }
  if (!request.is_object() || !request.contains("command") || !request["command"].is_string()) {
    answer(Outcome::fail("Ungültiger Aufruf: Befehlsname fehlt."));
    return TRUE;
  }
  const std::string command = request["command"].get<std::string>();
  g_log(kLogDomain, G_LOG_LEVEL_DEBUG, "command %s", to_valid_utf8(command).c_str());
  const Json args = request.contains("args") ? request["args"] : Json::object();
  bridge->app_->invoke(command, args, answer);
  return TRUE;
}

void PageBridge::emit(const std::string& event, Json payload) { buffer_.emit(event, std::move(payload)); }

void PageBridge::emit_json(std::string_view event, std::string_view payload_json) {
  buffer_.emit_json(event, payload_json);
}

void PageBridge::close() { buffer_.close(); }

void PageBridge::schedule_flush() {
  std::lock_guard lock(mutex_);
  // One batch at a time: the next is taken once the page has the last one, so
  // a page that falls behind holds the events back in the bounded buffer.
  if (flush_source_ != 0 || delivering_ || !view_) return;
  flush_source_ = g_idle_add_full(G_PRIORITY_DEFAULT, flush, this, nullptr);
}

gboolean PageBridge::flush(gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  {
    std::lock_guard lock(bridge->mutex_);
    bridge->flush_source_ = 0;
  }
  bridge->buffer_.take(bridge->batch_);
  if (bridge->batch_.text.empty()) return G_SOURCE_REMOVE;
  if (bridge->batch_.text.size() >= kFloodBatchBytes) bridge->flooded_ = true;
  {
    std::lock_guard lock(bridge->mutex_);
    bridge->delivering_ = true;
  }
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "batch", "s", bridge->batch_.text.c_str());
  // WebKit does not take the floating reference of the arguments: sunk and
  // dropped here, or every batch would stay in memory for good.
  GVariant* batch = g_variant_ref_sink(g_variant_dict_end(&arguments));
  webkit_web_view_call_async_javascript_function(bridge->view_, "window.__velmoDeliver?.(batch);", -1, batch, nullptr,
                                                 nullptr, bridge->cancellable_, delivered, bridge);
  g_variant_unref(batch);
  return G_SOURCE_REMOVE;
}

void PageBridge::delivered(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  // Cancelled: the bridge is gone.
  if (cancelled) return;
  auto* bridge = static_cast<PageBridge*>(self);
  {
    std::lock_guard lock(bridge->mutex_);
    bridge->delivering_ = false;
  }
  if (bridge->buffer_.pending_bytes() > 0) {
    bridge->schedule_flush();
  } else if (bridge->flooded_) {
    // Counted from the last delivery: a flood that goes on keeps moving it.
    if (bridge->give_back_source_ != 0) g_source_remove(bridge->give_back_source_);
    bridge->give_back_source_ = g_timeout_add(kQuietBeforeGivingBackMs, give_back_memory, bridge);
  }
}

gboolean PageBridge::give_back_memory(gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  bridge->give_back_source_ = 0;
  bridge->flooded_ = false;
  // The page has copies of everything; the reused batch keeps nothing of the flood.
  bridge->batch_ = EventBuffer::Batch();
  ::malloc_trim(0);
  return G_SOURCE_REMOVE;
}

}  // namespace velmo::shell
