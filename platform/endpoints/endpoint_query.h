#pragma once
// One-shot, synchronous look at the PulseAudio server: its sinks, sources and
// defaults. Each call uses a connection of its own, so it may be called from
// any thread, also from inside an endpoint notification.
#include <string>
#include <vector>

#include "platform/endpoints/mm_endpoint.h"

struct EndpointDesc {
  std::string name;         // the endpoint id
  std::string description;  // the friendly name (UTF-8)
  int channels = 0;
  int rate = 0;
  bool isMonitor = false;      // a source that is a sink's monitor
  std::string monitorSource;   // sinks: name of their monitor source
};

struct EndpointSnapshot {
  bool connected = false;            // false: no server could be reached
  std::vector<EndpointDesc> sinks;   // in server index order
  std::vector<EndpointDesc> sources; // in server index order, monitors included
  std::string defaultSink;
  std::string defaultSource;
};

EndpointSnapshot QueryEndpoints(int timeoutMs = 3000);

// The capture default the recorder uses: the server's default source, or,
// when that is a monitor (a machine with no microphone), the first source that
// is not one; empty when there is none.
std::string EffectiveDefaultSource(const EndpointSnapshot& snapshot);

// The id of the default render (sink) or capture endpoint; empty on failure.
std::string GetDefaultAudioEndpointId(EDataFlow flow);

// PulseAudio names consist of letters, digits and "_-."; anything else is not
// passed on to a device string.
bool IsPlainEndpointName(const std::string& name);
