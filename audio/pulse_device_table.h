#pragma once
// The device table built from the PulseAudio server's endpoints: every sink is
// an output row directly followed by its loopback twin (an input named
// "<description> (loopback)" that opens the sink's monitor), then every source
// that is not a monitor is a microphone row.
#include "audio/device_backend.h"
#include "platform/endpoints/endpoint_query.h"

DeviceTable BuildDeviceTable(const EndpointSnapshot& snapshot);

// Suggested latency of every stream: with it and a fixed block size the
// PulseAudio plugin delivers steady blocks.
inline constexpr double kPulseStreamLatency = 0.05;
