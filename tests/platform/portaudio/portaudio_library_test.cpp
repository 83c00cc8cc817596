// PortAudio and ALSA are not linked: they are mapped only once the program
// first calls one of their functions, and then answer under their own names,
// the hooks of the libraries PortAudio loads included.
#include "platform/portaudio/portaudio_library.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/mapped_library.h"

namespace {

using testsupport::LibraryMapped;

TEST(PortAudioLibrary, OpensOnTheFirstCallWithAlsa) {
  EXPECT_FALSE(PortAudioLibraryLoaded());
  EXPECT_FALSE(LibraryMapped("libportaudio"));
  EXPECT_FALSE(LibraryMapped("libasound"));

  EXPECT_STREQ(Pa_GetErrorText(paInvalidDevice), "Invalid device");
  EXPECT_TRUE(PortAudioLibraryLoaded());
  EXPECT_TRUE(LibraryMapped("libportaudio"));
  EXPECT_TRUE(LibraryMapped("libasound"));

  // ALSA's own calls, through the same table: its configuration is read.
  snd_config_t* top = nullptr;
  ASSERT_GE(snd_config_update_ref(&top), 0);
  ASSERT_NE(top, nullptr);
  snd_config_t* node = nullptr;
  EXPECT_LT(snd_config_search(top, "no.such.key", &node), 0);
  snd_config_unref(top);
  EXPECT_EQ(snd_lib_error_set_handler(nullptr), 0);

  // A stream's ALSA settings start from the library's own defaults.
  PaAlsaStreamInfo info{};
  PaAlsa_InitializeStreamInfo(&info);
  EXPECT_EQ(info.size, sizeof info);
  EXPECT_EQ(info.hostApiType, paALSA);
  EXPECT_NE(Pa_GetLastHostErrorInfo(), nullptr);
}

TEST(PortAudioLibrary, FindsFunctionsOfTheLibrariesItLoaded) {
  EXPECT_NE(FindPortAudioFunction("Pa_GetVersion"), nullptr);
  EXPECT_NE(FindPortAudioFunction("snd_pcm_open"), nullptr);
  EXPECT_EQ(FindPortAudioFunction("no_such_function"), nullptr);
}

}  // namespace
