#pragma once
// The shape of the audio-endpoint facility the recorder was written against:
// data flows, roles, endpoint states and the notification client interface.
// Endpoints are PulseAudio sinks (render) and sources (capture); an endpoint
// id is the sink or source name.
#include <cstdint>
#include <string>

enum EDataFlow { eRender = 0, eCapture = 1, eAll = 2 };
enum ERole { eConsole = 0, eMultimedia = 1, eCommunications = 2 };

constexpr uint32_t DEVICE_STATE_ACTIVE = 0x1;
constexpr uint32_t DEVICE_STATE_DISABLED = 0x2;
constexpr uint32_t DEVICE_STATE_NOTPRESENT = 0x4;
constexpr uint32_t DEVICE_STATE_UNPLUGGED = 0x8;

// Receives endpoint events. Called on the endpoint watcher's own thread;
// implementations must return quickly and must not wait for device work.
class IMMNotificationClient {
 public:
  virtual ~IMMNotificationClient() = default;
  virtual void OnDeviceStateChanged(const std::wstring& endpointId, uint32_t newState) = 0;
  virtual void OnDeviceAdded(const std::wstring& endpointId) = 0;
  virtual void OnDeviceRemoved(const std::wstring& endpointId) = 0;
  // `defaultId` is empty when there is no default endpoint of that flow any more.
  virtual void OnDefaultDeviceChanged(EDataFlow flow, ERole role, const std::wstring& defaultId) = 0;
  virtual void OnPropertyValueChanged(const std::wstring& endpointId) = 0;
};
