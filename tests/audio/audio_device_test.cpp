#include "audio/audio_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/audio_device_service.h"
#include "audio/pulse_device_table.h"
#include "tests/support/fake_audio_backend.h"

namespace {

using namespace std::chrono_literals;

// Speakers (id "spk") with their twin, then a microphone ("mic"); both defaults.
DeviceTable SmallTable() {
  DeviceTable t;
  t.rows = {OutputRow("Speakers", "spk"), TwinRow("Speakers", "spk"), MicRow("Microphone", "mic")};
  t.defaultOut = 0;
  t.defaultIn = 2;
  return t;
}

CqDevInfo Request(int type, const std::wstring& name, const std::wstring& id) {
  CqDevInfo r;
  r.type = type;
  r.name = name;
  r.id = id;
  return r;
}

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 60s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(FindAudioDevice, PicksRowsByKindNameAndId) {
  const DeviceTable table = SmallTable();
  struct Case {
    const char* what;
    CqDevInfo request;
    int expected;  // row index, -1 for none
  };
  const Case cases[] = {
      {"render default as loopback gives the twin", Request(DEV_TYPE_LOOPBACK, kDeviceInRenderDefault, L""), 1},
      {"capture default gives the microphone", Request(DEV_TYPE_MIC, kDeviceInCaptureDefault, L""), 2},
      {"output default gives the default output", Request(DEV_TYPE_OUTPUT, kDeviceOutDefault, L""), 0},
      {"a microphone request on an output finds nothing", Request(DEV_TYPE_MIC, L"Speakers", L"spk"), -1},
      {"a name without id finds nothing", Request(DEV_TYPE_MIC, L"Microphone", L""), -1},
      {"a part of the name with the exact id", Request(DEV_TYPE_MIC, L"Micro", L"mic"), 2},
      {"the output itself", Request(DEV_TYPE_OUTPUT, L"Speakers", L"spk"), 0},
      {"an unknown id", Request(DEV_TYPE_MIC, L"Microphone", L"other"), -1},
  };
  for (const Case& c : cases) {
    CqDevInfo request = c.request;
    int index = -1;
    const DeviceRow* row = FindAudioDevice(table, request, index);
    EXPECT_EQ(row ? index : -1, c.expected) << c.what;
  }

  CqDevInfo render = Request(DEV_TYPE_LOOPBACK, kDeviceInRenderDefault, L"");
  int index = -1;
  ASSERT_NE(FindAudioDevice(table, render, index), nullptr);
  EXPECT_EQ(render.id, L"spk");  // the request now names the real device
}

TEST(FindAudioDevice, RealDeviceCalledLoopbackIsAMicrophone) {
  DeviceTable table;
  table.rows = {MicRow("Loopback Analog Stereo", "alsa_input.loopback")};
  CqDevInfo mic = Request(DEV_TYPE_MIC, L"Loopback", L"alsa_input.loopback");
  int index = -1;
  EXPECT_NE(FindAudioDevice(table, mic, index), nullptr);
  CqDevInfo asTwin = Request(DEV_TYPE_LOOPBACK, L"Loopback", L"alsa_input.loopback");
  index = -1;
  EXPECT_EQ(FindAudioDevice(table, asTwin, index), nullptr);

  CqDevInfo listed;
  DevInfoFromPaDevice(table.rows[0], listed);
  EXPECT_EQ(listed.type, DEV_TYPE_MIC);
}

TEST(OpenAudioStream, HalvesChannelsThenDropsTheCallersChoices) {
  struct Case {
    const char* what;
    int maxAccepted;       // channels the device takes
    int acceptedRate;      // 0: any
    int askedChannels, askedRate, askedFmt;
    int openedChannels, openedRate, openedFmt;
  };
  const Case cases[] = {
      {"6 on a device taking 3", 3, 0, 6, 0, SMPL_FMT_S16, 3, 48000, SMPL_FMT_S16},
      {"6 on a device taking 1", 1, 0, 6, 0, SMPL_FMT_S16, 1, 48000, SMPL_FMT_S16},
      {"a refused rate falls back to the default rate and all channels", 2, 48000, 2, 12345,
       SMPL_FMT_S16, 2, 48000, SMPL_FMT_S16},
      {"float is opened as 16-bit", 2, 0, 0, 0, SMPL_FMT_FLT, 2, 48000, SMPL_FMT_S16},
  };
  for (const Case& c : cases) {
    FakeAudioBackend backend;
    backend.accepts = [&](const DeviceRow&, const StreamParams& p) {
      return p.channels <= c.maxAccepted && (c.acceptedRate == 0 || p.sampleRate == c.acceptedRate);
    };
    DeviceRow row = MicRow("Mic", "mic", 2);
    CqDevInfo request = Request(DEV_TYPE_MIC, L"Mic", L"mic");
    request.inChannels = c.askedChannels;
    request.sampleRate = c.askedRate;
    request.fmt = c.askedFmt;
    CqDevInfo opened = request;
    int index = 0;
    backend.Initialize();
    PaStream* stream = OpenAudioStream(backend, &row, index, request, &opened);
    ASSERT_NE(stream, nullptr) << c.what;
    EXPECT_EQ(opened.inChannels, c.openedChannels) << c.what;
    EXPECT_EQ(opened.sampleRate, c.openedRate) << c.what;
    EXPECT_EQ(opened.fmt, c.openedFmt) << c.what;
    EXPECT_EQ(opened.framesPerBuffer, c.openedRate / 100) << c.what;
    backend.CloseStream(stream);
    EXPECT_EQ(backend.initCount, 1) << c.what;  // the stream keeps its initialisation
  }
}

TEST(OpenAudioStream, NothingOpensTerminatesOnce) {
  FakeAudioBackend backend;
  backend.accepts = [](const DeviceRow&, const StreamParams&) { return false; };
  DeviceRow row = OutputRow("Speakers", "spk");
  CqDevInfo request = Request(DEV_TYPE_OUTPUT, L"Speakers", L"spk");
  request.outChannels = 2;
  CqDevInfo opened = request;
  int index = 0;
  backend.Initialize();
  EXPECT_EQ(OpenAudioStream(backend, &row, index, request, &opened), nullptr);
  EXPECT_EQ(backend.initCount, 0);
  backend.Initialize();
  EXPECT_EQ(OpenAudioStream(backend, nullptr, index, request, &opened), nullptr);
  EXPECT_EQ(backend.initCount, 0);
}

class AudioDeviceTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeAudioBackend> backend = std::make_shared<FakeAudioBackend>();
  void SetUp() override { backend->table = SmallTable(); }
  ScopedBackend scoped{backend};
};

TEST_F(AudioDeviceTest, OpenedInputDeliversBlocksToItsCallback) {
  CqAudioDev dev;
  std::atomic<int> calls{0};
  std::atomic<int> seenChannels{0}, seenRate{0};
  std::atomic<void*> seenKey{nullptr};
  int key = 7;
  dev.ModifyInfo([&](CqDevInfo& info) {
    info = Request(DEV_TYPE_MIC, kDeviceInCaptureDefault, L"");
    info.userKey = &key;
    info.onData = [&](void*, unsigned long frames, CqSmplFmt fmt, int channels, int rate, void* k) {
      if (frames == 480 && fmt == SMPL_FMT_S16) ++calls;
      seenChannels = channels;
      seenRate = rate;
      seenKey = k;
      return 0;
    };
  });
  EXPECT_EQ(dev.Open(), 0);
  EXPECT_TRUE(dev.opened);
  EXPECT_TRUE(WaitFor([&] { return calls > 3; }));
  EXPECT_EQ(seenChannels, 2);
  EXPECT_EQ(seenRate, 48000);
  EXPECT_EQ(seenKey, &key);
  CqDevInfo got = dev.GetOpenedInfo();
  EXPECT_EQ(got.id, L"mic");
  EXPECT_EQ(got.name, L"Microphone");
  EXPECT_EQ(dev.Close(), 0);
  EXPECT_FALSE(dev.opened);
  EXPECT_EQ(backend->LiveStreams(), 0);
  EXPECT_EQ(backend->initCount, 0);

  CqDevInfo none = dev.GetOpenedInfo();
  EXPECT_EQ(none.type, 1);
  EXPECT_EQ(none.fmt, 1);
  EXPECT_EQ(none.bits, 16);
  EXPECT_EQ(none.sampleRate, 0);
  EXPECT_TRUE(none.id.empty());
}

TEST_F(AudioDeviceTest, MissingInputOpensSilentAndMissingOutputFails) {
  CqAudioDev mic;
  mic.ModifyInfo([](CqDevInfo& info) { info = Request(DEV_TYPE_MIC, L"Gone", L"gone"); });
  EXPECT_EQ(mic.Open(), 0);
  EXPECT_TRUE(mic.opened);
  CqDevInfo silent = mic.GetOpenedInfo();
  EXPECT_EQ(silent.sampleRate, 44100);
  EXPECT_EQ(silent.inChannels, 2);
  EXPECT_EQ(silent.outChannels, 2);
  EXPECT_EQ(silent.framesPerBuffer, 441);
  EXPECT_EQ(silent.type, DEV_TYPE_MIC);

  CqAudioDev out;
  out.ModifyInfo([](CqDevInfo& info) { info = Request(DEV_TYPE_OUTPUT, L"Gone", L"gone"); });
  EXPECT_LT(out.Open(), 0);
  EXPECT_TRUE(out.opened);
  mic.Close();
  out.Close();
  EXPECT_EQ(backend->initCount, 0);
  EXPECT_EQ(backend->LiveStreams(), 0);
}

TEST_F(AudioDeviceTest, OpenOnAnOpenDeviceClosesTheOldStreamFirst) {
  CqAudioDev dev;
  dev.ModifyInfo([](CqDevInfo& info) { info = Request(DEV_TYPE_LOOPBACK, kDeviceInRenderDefault, L""); });
  EXPECT_EQ(dev.Open(), 0);
  EXPECT_EQ(dev.Open(), 0);
  EXPECT_EQ(backend->LiveStreams(), 1);
  EXPECT_EQ(backend->initCount, 1);
  dev.Close();
  EXPECT_EQ(backend->LiveStreams(), 0);
  EXPECT_EQ(backend->initCount, 0);
}

// A start that timed out (the machine too busy to start the stream's thread
// within PortAudio's second) is tried again on a stream opened anew: twice
// is no failure, three times is one, and no stream or backend is left over.
TEST_F(AudioDeviceTest, AStartThatTimedOutIsTriedAgain) {
  for (const int timeouts : {2, 3}) {
    SCOPED_TRACE(timeouts);
    backend->startTimeouts = timeouts;
    backend->starts = 0;
    CqAudioDev mic;
    std::atomic<int> calls{0};
    mic.ModifyInfo([&](CqDevInfo& info) {
      info = Request(DEV_TYPE_MIC, kDeviceInCaptureDefault, L"");
      info.onData = [&](void*, unsigned long, CqSmplFmt, int, int, void*) { return ++calls, 0; };
    });
    EXPECT_EQ(mic.Open(), 0);
    EXPECT_EQ(backend->starts, 3);
    const bool started = timeouts < 3;
    EXPECT_EQ(mic.GetOpenFailure().kind, started ? CqOpenFailure::NONE : CqOpenFailure::STREAM);
    if (started) {
      EXPECT_TRUE(WaitFor([&] { return calls > 0; }));
    }
    EXPECT_EQ(backend->LiveStreams(), started ? 1 : 0);
    mic.Close();
    EXPECT_EQ(backend->LiveStreams(), 0);
    EXPECT_EQ(backend->initCount, 0);
  }
}

TEST_F(AudioDeviceTest, ModifyInfoWithEmptyCallableThrows) {
  CqAudioDev dev;
  EXPECT_THROW(dev.ModifyInfo({}), std::bad_function_call);
}

TEST(DeviceTable, EverySinkIsFollowedByItsTwinThenTheMicrophones) {
  EndpointSnapshot s;
  s.connected = true;
  s.sinks = {{"spk", "Speakers", 2, 44100, false, "spk.monitor"},
             {"hdmi", "HDMI", 6, 48000, false, "hdmi.monitor"}};
  s.sources = {{"spk.monitor", "Monitor of Speakers", 2, 44100, true, ""},
               {"hdmi.monitor", "Monitor of HDMI", 6, 48000, true, ""},
               {"mic", "Loopback Mic", 1, 16000, false, ""}};
  s.defaultSink = "hdmi";
  s.defaultSource = "spk.monitor";  // a monitor: the capture default is the first real source
  DeviceTable t = BuildDeviceTable(s);
  ASSERT_EQ(t.rows.size(), 5u);
  struct Row { const char* name; const char* id; int in, out; bool twin; const char* stream; };
  const Row expected[] = {
      {"Speakers", "spk", 0, 2, false, "spk"},
      {"Speakers (loopback)", "spk", 2, 0, true, "spk.monitor"},
      {"HDMI", "hdmi", 0, 6, false, "hdmi"},
      {"HDMI (loopback)", "hdmi", 6, 0, true, "hdmi.monitor"},
      {"Loopback Mic", "mic", 1, 0, false, "mic"},
  };
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(t.rows[i].name, expected[i].name);
    EXPECT_EQ(t.rows[i].id, expected[i].id);
    EXPECT_EQ(t.rows[i].maxIn, expected[i].in);
    EXPECT_EQ(t.rows[i].maxOut, expected[i].out);
    EXPECT_EQ(t.rows[i].loopback, expected[i].twin);
    EXPECT_EQ(t.rows[i].streamDevice, expected[i].stream);
  }
  EXPECT_EQ(t.defaultOut, 2);
  EXPECT_EQ(t.defaultIn, 4);
  EXPECT_DOUBLE_EQ(t.rows[4].defaultRate, 16000);

  EXPECT_TRUE(BuildDeviceTable(EndpointSnapshot{}).rows.empty());  // no server
}

}  // namespace

namespace {

TEST(AudioDeviceNoServer, InputsOpenSilentAndOutputsFailWithoutHanging) {
  const char* old = std::getenv("PULSE_SERVER");
  const std::string saved = old ? old : "";
  setenv("PULSE_SERVER", "unix:/nonexistent/pulse/native", 1);
  SetAudioBackend(nullptr);  // the real one
  {
    CqAudioDev mic;
    mic.ModifyInfo([](CqDevInfo& info) { info = Request(DEV_TYPE_MIC, kDeviceInCaptureDefault, L""); });
    EXPECT_EQ(mic.Open(), 0);
    EXPECT_EQ(mic.GetOpenedInfo().sampleRate, 44100);
    mic.Close();
    CqAudioDev out;
    out.ModifyInfo([](CqDevInfo& info) { info = Request(DEV_TYPE_OUTPUT, kDeviceOutDefault, L""); });
    EXPECT_LT(out.Open(), 0);
    out.Close();
  }
  if (old) setenv("PULSE_SERVER", saved.c_str(), 1);
  else unsetenv("PULSE_SERVER");
}

}  // namespace
