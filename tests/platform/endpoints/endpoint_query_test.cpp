/*
 * Checks endpoint queries without a server, on hand-made snapshots and against the test audio
 * server. The first case redirects PULSE_SERVER through ScopedPulseServer, which changes the
 * environment of the whole process until it is destroyed. The snapshot and name cases need no
 * server.
 */
#include "platform/endpoints/endpoint_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/support/audio_server.h"

namespace {

// Points PULSE_SERVER somewhere else for the life of the object.
class ScopedPulseServer {
 public:
  explicit ScopedPulseServer(const char* address) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. `had_`
    // tells an unset variable from one set to an empty string.
    if (const char* old = std::getenv("PULSE_SERVER")) saved_ = old, had_ = true;
    setenv("PULSE_SERVER", address, 1);
  }
  ~ScopedPulseServer() {
    if (had_) setenv("PULSE_SERVER", saved_.c_str(), 1);
    else unsetenv("PULSE_SERVER");
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(EndpointQuery, NoServerGivesAnEmptyAnswerAtOnce) {
  ScopedPulseServer none("unix:/nonexistent/pulse/native");
  auto start = std::chrono::steady_clock::now();
  EndpointSnapshot s = QueryEndpoints();
  EXPECT_FALSE(s.connected);
  EXPECT_TRUE(s.sinks.empty());
  EXPECT_TRUE(GetDefaultAudioEndpointId(eRender).empty());
  // The limit covers both queries above, since each of them has to give up on the missing server.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(EndpointQuery, EffectiveCaptureDefaultSkipsMonitors) {
  EndpointSnapshot s;
  s.connected = true;
  s.sources = {{"spk.monitor", "Monitor", 2, 44100, true, ""}, {"usbmic", "USB", 1, 48000, false, ""}};
  s.defaultSource = "spk.monitor";
  EXPECT_EQ(EffectiveDefaultSource(s), "usbmic");
  s.defaultSource = "usbmic";
  EXPECT_EQ(EffectiveDefaultSource(s), "usbmic");
  // Removes "usbmic", so the monitor is the only source left; the answer is then empty rather than
  // the monitor.
  s.sources.pop_back();
  s.defaultSource = "spk.monitor";
  EXPECT_EQ(EffectiveDefaultSource(s), "");  // no microphone at all
}

TEST(EndpointQuery, OnlyPlainNamesAreEndpointNames) {
  for (const char* good : {"spk", "alsa_output.pci-0000_00_1f.3.analog-stereo", "a.monitor"})
    EXPECT_TRUE(IsPlainEndpointName(good)) << good;
  // The refused names hold a space, a quote, a colon and equals sign, a comma or a non-ASCII
  // letter, or are empty.
  for (const char* bad : {"", "a b", "x\"", "pulse:DEVICE=x", "a,b", "ä"})
    EXPECT_FALSE(IsPlainEndpointName(bad)) << bad;
}

TEST(EndpointQueryAudio, SeesTheTestServersDevicesAndDefaults) {
  REQUIRE_TEST_AUDIO_SERVER();
  EndpointSnapshot s = QueryEndpoints();
  ASSERT_TRUE(s.connected);
  // A flag stays false both when the device is missing and when one of its properties differs.
  bool spk = false, monitor = false, mic = false;
  for (const auto& d : s.sinks)
    if (d.name == "spk") spk = d.channels == 2 && d.rate == 44100 && d.monitorSource == "spk.monitor" &&
                               d.description == "Speakers";
  for (const auto& d : s.sources) {
    if (d.name == "spk.monitor") monitor = d.isMonitor;
    if (d.name == "micsrc") mic = !d.isMonitor && d.description == "Microphone";
  }
  EXPECT_TRUE(spk);
  EXPECT_TRUE(monitor);
  EXPECT_TRUE(mic);
  EXPECT_EQ(GetDefaultAudioEndpointId(eRender), "spk");
  EXPECT_EQ(GetDefaultAudioEndpointId(eCapture), "micsrc");
}

}  // namespace
