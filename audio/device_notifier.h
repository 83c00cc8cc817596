#pragma once
// The process's one endpoint notification client: fans every endpoint state
// change and default-device change out to the registered listeners.
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "audio/hot_swapping.h"
#include "platform/endpoints/endpoint_enumerator.h"

class CMMNotificationClient : public IMMNotificationClient {
 public:
  explicit CMMNotificationClient(CEndpointEnumerator* names = nullptr) : m_names(names) {}

  void AddListener(HotSwappingInterface* listener);
  void RemoveListener(HotSwappingInterface* listener);  // every entry of it

  // 1 active, 8 unplugged, 2 disabled, 4 not present, anything else as it is.
  void OnDeviceStateChanged(const std::wstring& endpointId, uint32_t newState) override;
  void OnDeviceAdded(const std::wstring&) override {}
  void OnDeviceRemoved(const std::wstring&) override {}
  void OnDefaultDeviceChanged(EDataFlow flow, ERole role, const std::wstring& defaultId) override;
  void OnPropertyValueChanged(const std::wstring&) override {}

 private:
  EndpointRecord MakeRecord(const std::wstring& endpointId);
  std::deque<HotSwappingInterface*> Listeners();

  CEndpointEnumerator* m_names;
  std::mutex m_listenerMutex;
  std::deque<HotSwappingInterface*> m_listeners;
};

// The notifier of the process: the registration with the endpoint watcher and
// the client, made on first use and unregistered at exit.
struct CDeviceNotifier {
  CDeviceNotifier();
  ~CDeviceNotifier();
  // Unregisters the client and joins the watcher's thread, so that no
  // endpoint event arrives any more (for the program's exit and the end of a
  // test run; before the process's static objects go). Idempotent.
  void Shutdown();
  CEndpointEnumerator enumerator;
  CMMNotificationClient client{&enumerator};
};

CDeviceNotifier& GetDeviceNotifier();
// CDeviceNotifier::Shutdown of the notifier, when it was made.
void ShutdownDeviceNotifier();

// The endpoint id of the default render (0) or capture (1) endpoint; empty
// when there is none or the server cannot be reached.
std::wstring GetDefaultEndpointId(int flow);
