/*
 * Fans endpoint events out to the registered listeners and owns the process's single registration
 * for them. Each event takes a copy of the listener list under the lock, builds one record with
 * the endpoint's friendly name, and calls the listeners in the order they were added. The notifier
 * is made on the first GetDeviceNotifier call, and a separate atomic pointer lets the shutdown
 * function reach it without making one.
 */
#include "audio/device_notifier.h"

#include <algorithm>
#include <atomic>

#include "platform/endpoints/endpoint_query.h"
#include "foundation/text_codec.h"

void CMMNotificationClient::AddListener(HotSwappingInterface* listener) {
  std::lock_guard lock(m_listenerMutex);
  m_listeners.push_back(listener);
}

void CMMNotificationClient::RemoveListener(HotSwappingInterface* listener) {
  std::lock_guard lock(m_listenerMutex);
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

std::deque<HotSwappingInterface*> CMMNotificationClient::Listeners() {
  std::lock_guard lock(m_listenerMutex);
  return m_listeners;
}

EndpointRecord CMMNotificationClient::MakeRecord(const std::wstring& endpointId) {
  EndpointRecord record;
  record.id = endpointId;
  if (m_names) record.friendlyName = m_names->GetFriendlyName(endpointId);
  return record;
}

void CMMNotificationClient::OnDeviceStateChanged(const std::wstring& endpointId, uint32_t newState) {
  // Listeners run without the lock and may add or remove listeners; this
  // delivery goes on over the copy.
  const auto listeners = Listeners();
  const EndpointRecord record = MakeRecord(endpointId);
  for (HotSwappingInterface* listener : listeners) {
    switch (newState) {
      case DEVICE_STATE_ACTIVE: listener->OnDeviceActive(record); break;
      case DEVICE_STATE_UNPLUGGED: listener->OnDeviceUnplugged(record); break;
      case DEVICE_STATE_DISABLED: listener->OnDeviceDisabled(record); break;
      case DEVICE_STATE_NOTPRESENT: listener->OnDeviceNotPresent(record); break;
      default: listener->OnDeviceStateChanged(record, static_cast<int>(newState)); break;
    }
  }
}

void CMMNotificationClient::OnDefaultDeviceChanged(EDataFlow flow, ERole, const std::wstring& defaultId) {
  const auto listeners = Listeners();
  const std::wstring flowText = flow != eRender ? L"eCapture" : L"eRender";
  EndpointRecord record;
  // An empty id means there is no default endpoint now; listeners still get the event, with a
  // blank record.
  if (!defaultId.empty()) record = MakeRecord(defaultId);
  for (HotSwappingInterface* listener : listeners) listener->OnDefaultDeviceChanged(record, flowText);
}

// Registers in the body, when both members are built, since events may reach the client from here
// on.
CDeviceNotifier::CDeviceNotifier() { enumerator.RegisterEndpointNotificationCallback(&client); }

// The client is destroyed before the enumerator, being declared after it, so it has to be
// unregistered before the members go. After an earlier ShutdownDeviceNotifier this is a second,
// harmless call.
CDeviceNotifier::~CDeviceNotifier() { Shutdown(); }

void CDeviceNotifier::Shutdown() {
  enumerator.UnregisterEndpointNotificationCallback(&client);
  enumerator.Shutdown();
}

namespace {
std::atomic<CDeviceNotifier*> g_notifier{nullptr};
}  // namespace

CDeviceNotifier& GetDeviceNotifier() {
  static CDeviceNotifier notifier;
  g_notifier = &notifier;
  return notifier;
}

void ShutdownDeviceNotifier() {
  if (CDeviceNotifier* notifier = g_notifier.load()) notifier->Shutdown();
}

std::wstring GetDefaultEndpointId(int flow) {
  return Utf8ToUnicodeStr(GetDefaultAudioEndpointId(flow == 0 ? eRender : eCapture));
}
