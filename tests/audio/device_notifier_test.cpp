/*
 * Checks how CMMNotificationClient turns endpoint events into listener calls. Each test registers
 * a Recorder, raises events directly on the client and compares the strings the recorder kept, so
 * both the slot chosen and the order of calls are tested. The results are read right after the
 * events, which requires the client to call its listeners before it returns.
 */
#include "audio/device_notifier.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Recorder : HotSwappingInterface {
  std::vector<std::wstring> calls;
  void OnDeviceActive(const EndpointRecord& r) override { calls.push_back(L"active " + r.id); }
  void OnDeviceUnplugged(const EndpointRecord& r) override { calls.push_back(L"unplugged " + r.id); }
  void OnDeviceDisabled(const EndpointRecord& r) override { calls.push_back(L"disabled " + r.id); }
  void OnDeviceNotPresent(const EndpointRecord& r) override { calls.push_back(L"notpresent " + r.id); }
  void OnDeviceStateChanged(const EndpointRecord& r, int s) override {
    calls.push_back(L"state" + std::to_wstring(s) + L" " + r.id);
  }
  void OnDefaultDeviceChanged(const EndpointRecord& r, const std::wstring& flow) override {
    calls.push_back(L"default " + flow + L" " + r.id);
  }
};

TEST(DeviceNotifier, StatesReachTheirSlots) {
  struct Case { uint32_t state; const wchar_t* call; };
  // Four states have slots of their own; others, here 16 and 0, go to the general slot with their
  // number, as in "state16 x".
  const Case cases[] = {{1, L"active x"}, {8, L"unplugged x"}, {2, L"disabled x"},
                        {4, L"notpresent x"}, {16, L"state16 x"}, {0, L"state0 x"}};
  for (const Case& c : cases) {
    CMMNotificationClient client;
    Recorder r;
    client.AddListener(&r);
    client.OnDeviceStateChanged(L"x", c.state);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], c.call);
  }
}

TEST(DeviceNotifier, DefaultChangesCarryTheFlowAndMayBeEmpty) {
  CMMNotificationClient client;
  Recorder r;
  client.AddListener(&r);
  client.OnDefaultDeviceChanged(eRender, eMultimedia, L"spk");
  client.OnDefaultDeviceChanged(eCapture, eConsole, L"mic");
  // With no default device left the id is empty, and the recorded string ends in the space after
  // the flow.
  client.OnDefaultDeviceChanged(eRender, eMultimedia, L"");
  // Adding, removing and property changes must reach no slot: the list below holds just the three
  // default changes.
  client.OnDeviceAdded(L"a");
  client.OnDeviceRemoved(L"a");
  client.OnPropertyValueChanged(L"a");
  EXPECT_EQ(r.calls, (std::vector<std::wstring>{L"default eRender spk", L"default eCapture mic",
                                                L"default eRender "}));
}

TEST(DeviceNotifier, ListenerRemovingItselfDoesNotStopTheOthers) {
  CMMNotificationClient client;
  struct SelfRemover : Recorder {
    CMMNotificationClient* client = nullptr;
    void OnDeviceUnplugged(const EndpointRecord& r) override {
      Recorder::OnDeviceUnplugged(r);
      // Changes the client's listener list while the client is still going through it. The first
      // event must still reach second, and the next one only second, hence one call against two.
      client->RemoveListener(this);
    }
  } first;
  first.client = &client;
  Recorder second;
  client.AddListener(&first);
  client.AddListener(&second);
  client.OnDeviceStateChanged(L"mic", 8);
  client.OnDeviceStateChanged(L"mic", 8);
  EXPECT_EQ(first.calls.size(), 1u);
  EXPECT_EQ(second.calls.size(), 2u);
}

}  // namespace
