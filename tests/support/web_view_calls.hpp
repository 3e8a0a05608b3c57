#pragma once

#include "support/eventually.hpp"

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

namespace velmo::test {

// Spins the default main loop until `done` holds or the time is up.
template <class Pred>
bool spin_until(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return eventually(
      [&] {
        if (done()) return true;
        g_main_context_iteration(nullptr, FALSE);
        return false;
      },
      limit, std::chrono::milliseconds(1));
}

// Runs an async script body in the page and returns its result as text, or
// "ERROR: " and the message when the script throws. A nested main loop waits for
// the answer, so the callback never outlives the waiting frame.
inline std::string call(WebKitWebView* view, const std::string& body) {
  struct Wait {
    GMainLoop* loop;
    std::string result;
  } wait{g_main_loop_new(nullptr, FALSE), {}};
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (error) {
          w->result = std::string("ERROR: ") + error->message;
          g_error_free(error);
        } else {
          char* text = jsc_value_to_string(value);
          w->result = text ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        g_main_loop_quit(w->loop);
      },
      &wait);
  g_main_loop_run(wait.loop);
  g_main_loop_unref(wait.loop);
  return wait.result;
}

// The view starts on about:blank; this waits until the page itself has loaded.
inline bool wait_for_page(WebKitWebView* view) {
  return spin_until([view] {
    return call(view, "return location.href + ' ' + document.readyState") == "velmo://localhost/index.html complete";
  });
}

}  // namespace velmo::test
