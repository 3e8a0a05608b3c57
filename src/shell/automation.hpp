#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velmo::shell {

// Whether the program was started with --automation (by WebKitWebDriver for the
// end-to-end tests); removes the switch from the arguments.
bool take_automation_switch(int& argc, char** argv);

// Lets a WebDriver session drive `view`, the program's one view: the context
// accepts automation, every session gets this view as its browsing context, and
// a session that closes it closes `window` as the user would.
void allow_automation(WebKitWebContext* context, WebKitWebView* view, GtkWindow* window);

}  // namespace velmo::shell
