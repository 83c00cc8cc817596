// Endpoint events of the test audio server: a null sink loaded and unloaded
// with pactl, and the default sink moved to it and back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_device_service.h"
#include "audio/device_notifier.h"
#include "foundation/text_codec.h"
#include "tests/support/audio_server.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

std::string Pactl(const std::string& args) {
  std::string out;
  if (FILE* p = popen(("pactl " + args + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A null sink of its own for one test, unloaded (and the default put back on
// "spk") at the end.
class ExtraSink {
 public:
  ExtraSink() : m_name("h5test" + std::to_string(getpid())) {}
  ~ExtraSink() {
    Pactl("set-default-sink spk");
    if (!module_.empty()) Pactl("unload-module " + module_);
  }
  bool Load() {
    module_ = Pactl("load-module module-null-sink norewinds=1 sink_name=" + m_name +
                    " sink_properties=device.description=Headset");
    return !module_.empty();
  }
  void Unload() {
    Pactl("unload-module " + module_);
    module_.clear();
  }
  const std::string& name() const { return m_name; }
  std::wstring id() const { return Utf8ToUnicodeStr(m_name); }

 private:
  std::string m_name;
  std::string module_;
};

struct EventLog : HotSwappingInterface {
  std::mutex mutex;
  std::vector<std::wstring> events;
  void Add(std::wstring e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  }
  void OnDeviceActive(const EndpointRecord& r) override { Add(L"active " + r.id + L" " + r.friendlyName); }
  void OnDeviceUnplugged(const EndpointRecord& r) override { Add(L"unplugged " + r.id + L" " + r.friendlyName); }
  void OnDefaultDeviceChanged(const EndpointRecord& r, const std::wstring& flow) override {
    Add(L"default " + flow + L" " + r.id);
  }
  bool WaitFor(const std::wstring& e) {
    auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard lock(mutex);
        for (const auto& seen : events)
          if (seen == e) return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST(EndpointEventsAudio, SinkComingGoingAndBecomingDefaultReachTheListener) {
  REQUIRE_TEST_AUDIO_SERVER();
  CEndpointEnumerator enumerator;
  CMMNotificationClient client(&enumerator);
  EventLog log;
  client.AddListener(&log);
  ASSERT_TRUE(enumerator.RegisterEndpointNotificationCallback(&client));

  ExtraSink sink;
  ASSERT_TRUE(sink.Load());
  EXPECT_TRUE(log.WaitFor(L"active " + sink.id() + L" Headset"));
  Pactl("set-default-sink " + sink.name());
  EXPECT_TRUE(log.WaitFor(L"default eRender " + sink.id()));
  Pactl("set-default-sink spk");
  EXPECT_TRUE(log.WaitFor(L"default eRender spk"));
  sink.Unload();
  EXPECT_TRUE(log.WaitFor(L"unplugged " + sink.id() + L" Headset"));
  enumerator.UnregisterEndpointNotificationCallback(&client);

  std::lock_guard lock(log.mutex);
  for (const auto& e : log.events)  // a sink's monitor is no endpoint of its own
    EXPECT_EQ(e.find(L".monitor"), std::wstring::npos) << UnicodeToUtf8Str(e);
}

TEST(DeviceServiceAudio, LoopbackOfTheDefaultFollowsANewDefault) {
  REQUIRE_TEST_AUDIO_SERVER();
  CqAudioDevSrv& service = CqAudioDevSrv::Instance();
  CqAudioDev loopback;
  loopback.ModifyInfo([](CqDevInfo& info) {
    info.type = DEV_TYPE_LOOPBACK;
    info.name = kDeviceInRenderDefault;
  });
  ASSERT_EQ(service.OpenDevice(&loopback), 0);
  EXPECT_EQ(loopback.GetOpenedInfo().id, L"spk");

  // Open on `id`: a restart closes the device before it opens it anew, and
  // a burst of server events may bring a second one.
  auto openedOn = [&](const std::wstring& id) {
    auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      if (loopback.opened && loopback.GetOpenedInfo().id == id) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  {
    ExtraSink sink;
    ASSERT_TRUE(sink.Load());
    Pactl("set-default-sink " + sink.name());
    EXPECT_TRUE(openedOn(sink.id()));
    EXPECT_EQ(loopback.GetOpenedInfo().name, L"Headset (loopback)");
  }
  EXPECT_TRUE(openedOn(L"spk"));  // back on the speakers once the sink is gone
  service.CloseDevice(&loopback);
}

}  // namespace

namespace {

TEST(EndpointEventsAudio, AServerReachedLateReportsBothDefaults) {
  REQUIRE_TEST_AUDIO_SERVER();
  const std::string real = std::getenv("PULSE_SERVER");
  ASSERT_EQ(real.rfind("unix:", 0), 0u) << real;
  // The address names a socket that is not there yet; it appears (a link to
  // the server's) after the first attempt. The environment is set only while
  // no thread of the enumerator reads it.
  testsupport::TempDir dir;
  const std::filesystem::path late = dir / "native";
  setenv("PULSE_SERVER", ("unix:" + late.string()).c_str(), 1);
  {
    CEndpointEnumerator enumerator;
    CMMNotificationClient client(&enumerator);
    EventLog log;
    client.AddListener(&log);
    EXPECT_FALSE(enumerator.RegisterEndpointNotificationCallback(&client));
    std::filesystem::create_symlink(real.substr(5), late);  // the next attempt finds it
    EXPECT_TRUE(log.WaitFor(L"default eRender spk"));
    EXPECT_TRUE(log.WaitFor(L"default eCapture micsrc"));
    enumerator.Shutdown();  // its thread ends before the listener goes
  }
  setenv("PULSE_SERVER", real.c_str(), 1);
}

}  // namespace
