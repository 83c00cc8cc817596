// After the last test the device service and the endpoint notifier are shut
// down, so that no device worker outlives the test run.
#include <gtest/gtest.h>

#include "audio/audio_device_service.h"

namespace {

class DeviceShutdown : public ::testing::Environment {
 public:
  void TearDown() override { ShutdownAudioDevices(); }
};

const ::testing::Environment* const kDeviceShutdown = ::testing::AddGlobalTestEnvironment(new DeviceShutdown);

}  // namespace
