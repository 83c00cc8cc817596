#include "platform/desktop/launch_context.h"

#include <gtk/gtk.h>

#include "platform/os/launcher.h"

void InstallDisplayLaunchContext() {
  SetLaunchContextFactory([]() -> GAppLaunchContext* {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    GdkAppLaunchContext* ctx = gdk_display_get_app_launch_context(display);
    // The click (or key) that asked for the launch: the desktop lends the
    // focus for that moment's sake.
    gdk_app_launch_context_set_timestamp(ctx, gtk_get_current_event_time());
    return G_APP_LAUNCH_CONTEXT(ctx);
  });
}
