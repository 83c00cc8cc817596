/*
 * Carries the kit's clipboard text to and from GTK as UTF-8, with no copy kept here.
 */
#include "platform/kit/gtk_clipboard.h"

#include <gtk/gtk.h>

namespace SOUI {

void GtkKitClipboard::SetText(const SStringW& text) {
  std::string utf8 = text.ToUtf8();
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), utf8.c_str(), static_cast<gint>(utf8.size()));
}

SStringW GtkKitClipboard::GetText() {
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  SStringW out = text ? SStringW::FromUtf8(text) : SStringW();
  // The string belongs to the caller; g_free accepts the null of a failed read.
  g_free(text);
  return out;
}

void InstallGtkClipboard() { SetKitClipboard(std::make_unique<GtkKitClipboard>()); }

}  // namespace SOUI
