// PortAudio's start with ALSA's PCM definitions out of its sight.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "audio/alsa_pcm_listing.h"
#include "audio/pa_pulse_backend.h"
#include "platform/portaudio/portaudio_library.h"
#include "tests/support/audio_server.h"

namespace {

// What the program itself never calls, from the opened libraries.
template <class F>
F* Function(const char* name) {
  return reinterpret_cast<F*>(FindPortAudioFunction(name));
}

std::multiset<std::string> PcmDefinitions() {
  std::multiset<std::string> ids;
  auto getId = Function<decltype(snd_config_get_id)>("snd_config_get_id");
  snd_config_t* top = nullptr;
  if (!getId || snd_config_update_ref(&top) < 0) return ids;
  snd_config_t* pcms = nullptr;
  if (snd_config_search(top, "pcm", &pcms) == 0) {
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, pcms) {
      const char* id = nullptr;
      if (getId(snd_config_iterator_entry(i), &id) == 0 && id) ids.insert(id);
    }
  }
  snd_config_unref(top);
  return ids;
}

// Whether ALSA opens `name` for capture; it is closed again.
bool Opens(const char* name) {
  auto open = Function<decltype(snd_pcm_open)>("snd_pcm_open");
  auto close = Function<decltype(snd_pcm_close)>("snd_pcm_close");
  snd_pcm_t* pcm = nullptr;
  if (!open || !close || open(&pcm, name, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) return false;
  close(pcm);
  return true;
}

TEST(AlsaPcmListing, EveryDefinitionIsBackAfterwards) {
  const std::multiset<std::string> before = PcmDefinitions();
  ASSERT_TRUE(before.count("pulse")) << "the ALSA pulse plug-in is not configured";
  {
    const CAlsaPcmListingOff off;
    EXPECT_EQ(PcmDefinitions().size(), 1u);
    EXPECT_FALSE(Opens("pulse"));
    EXPECT_FALSE(Opens("unlisted"));
  }
  EXPECT_EQ(PcmDefinitions(), before);
}

// With the server there, the pulse definitions would open and be listed.
// Debian's PortAudio asserts that it found at least one name to list, and
// would abort the program on an empty list.
TEST(AlsaPcmListingAudio, PortAudioStartsListingNoAlsaDevice) {
  REQUIRE_TEST_AUDIO_SERVER();
  CPaPulseBackend backend;
  ASSERT_EQ(backend.Initialize(), paNoError);
  auto apiIndex = Function<decltype(Pa_HostApiTypeIdToHostApiIndex)>("Pa_HostApiTypeIdToHostApiIndex");
  auto apiInfo = Function<decltype(Pa_GetHostApiInfo)>("Pa_GetHostApiInfo");
  ASSERT_TRUE(apiIndex && apiInfo);
  const PaHostApiIndex alsa = apiIndex(paALSA);
  ASSERT_GE(alsa, 0);
  EXPECT_EQ(apiInfo(alsa)->deviceCount, 0);
  backend.Terminate();
  EXPECT_TRUE(Opens("pulse"));
}

}  // namespace
