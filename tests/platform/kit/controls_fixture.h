#pragma once
// A kit application on the control tests' resources, offscreen.
#include "platform/kit/sbitmap.h"
#include "tests/support/offscreen_kit_fixture.h"

class KitControlsTest : public OffscreenKitTest {
 protected:
  KitControlsTest() : OffscreenKitTest(L"KitControlsTestHost", {{"tests/platform/kit/controls_fixtures"}}) {}
  // Paints the host once (deferred row updates happen at paint).
  void Paint(SOUI::SHostWnd& host) {
    SOUI::SBitmap* bmp = host.Snapshot();
    if (bmp) bmp->Release();
  }
};
