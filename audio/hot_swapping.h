#pragma once
// Listeners of endpoint changes (devices coming and going, defaults moving).
#include <string>

struct EndpointRecord {
  std::wstring friendlyName;  // empty when it cannot be read
  std::wstring id;
};

// Called on the endpoint watcher's thread: implementations only queue work.
class HotSwappingInterface {
 public:
  virtual void OnDeviceActive(const EndpointRecord&) {}
  virtual void OnDeviceUnplugged(const EndpointRecord&) {}
  virtual void OnDeviceDisabled(const EndpointRecord&) {}
  virtual void OnDeviceNotPresent(const EndpointRecord&) {}
  virtual void OnDeviceStateChanged(const EndpointRecord&, int /*newState*/) {}
  // `flow` is L"eRender" or L"eCapture"; the record is empty when there is no
  // new default.
  virtual void OnDefaultDeviceChanged(const EndpointRecord&, const std::wstring& /*flow*/) {}
  virtual ~HotSwappingInterface() = default;
};
