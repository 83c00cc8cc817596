#include "platform/desktop/program_identity.h"

#include <gtk/gtk.h>

#include "platform/os/debug_output.h"

void SetProgramName(const char* appId) { g_set_prgname(appId); }

void SetProgramWindowClass(const char* appId) {
  // Both halves of WM_CLASS (the name is the program's name), so the entry's
  // StartupWMClass matches either way a desktop compares it.
  gdk_set_program_class(appId);
}

bool SetProgramWindowIcons(const std::vector<std::filesystem::path>& pictures) {
  GList* icons = nullptr;
  for (const auto& file : pictures) {
    GError* err = nullptr;
    if (GdkPixbuf* pb = gdk_pixbuf_new_from_file(file.c_str(), &err)) {
      icons = g_list_append(icons, pb);
    } else {
      OutputDebugStringA(("desktop: no window icon from " + file.string() + ": " + (err ? err->message : "?") + "\n")
                             .c_str());
      if (err) g_error_free(err);
    }
  }
  if (!icons) return false;
  gtk_window_set_default_icon_list(icons);
  // A window already made has taken no icon (GTK gives the default list only
  // to windows made after it): it takes these.
  GList* open = gtk_window_list_toplevels();
  for (GList* w = open; w; w = w->next) {
    GtkWindow* window = GTK_WINDOW(w->data);
    GList* own = gtk_window_get_icon_list(window);
    if (!own && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) gtk_window_set_icon_list(window, icons);
    g_list_free(own);
  }
  g_list_free(open);
  g_list_free_full(icons, g_object_unref);
  return true;
}
