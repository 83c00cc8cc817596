#pragma once
// An offscreen kit application on this folder's fixture resources, with the
// program's own resources (global layouts such as the tool tip and the modal
// mask) behind them.
#include "tests/support/offscreen_kit_fixture.h"

class UiControlsTest : public OffscreenKitTest {
 protected:
  UiControlsTest()
      : OffscreenKitTest(L"UiControlsTestHost",
                         {{"resources"}, {"tests/ui/controls/fixtures", L"uidef:xml_init"}}) {}
};
