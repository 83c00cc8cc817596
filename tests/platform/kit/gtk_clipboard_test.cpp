/*
 * Takes text from an edit to the GTK clipboard by a cut and back by a paste, checking the GTK side
 * directly each time. The display has to be open before the clipboard is installed.
 */
#include <gtk/gtk.h>

#include "controls_fixture.h"
#include "platform/kit/gtk_backend.h"
#include "platform/kit/gtk_clipboard.h"
#include "platform/kit/sedit.h"
#include "tests/support/test_display.h"

using namespace SOUI;

class KitClipboardGui : public KitControlsTest {};

TEST_F(KitClipboardGui, EditCutAndPasteGoThroughTheDesktopClipboard) {
  REQUIRE_TEST_DISPLAY();
  ASSERT_TRUE(GtkBackend::OpenDisplay());
  InstallGtkClipboard();
  SHostWnd host(L"LAYOUT:edit_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  auto* ed = host.FindChildByName2<SEdit>(L"ed");
  ed->SetWindowText(L"录音 take");
  ed->SetFocus();
  ed->SetSel(0, 2);
  ed->Cut();
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "录音");
  g_free(text);
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "Ü-", -1);
  // An empty selection at the start makes the paste insert before the remaining " take".
  ed->SetSel(0, 0);
  ed->Paste();
  EXPECT_EQ(ed->GetWindowText(), L"Ü- take");
  SetKitClipboard(nullptr);
}
