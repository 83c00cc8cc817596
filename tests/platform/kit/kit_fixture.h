#pragma once
// A kit application on the test fixtures' resources, offscreen.
#include "tests/support/offscreen_kit_fixture.h"

class KitTest : public OffscreenKitTest {
 protected:
  KitTest() : OffscreenKitTest(L"KitTestHost", {{"tests/platform/kit/fixtures", L"uidef:xml_init"}}) {}
};
