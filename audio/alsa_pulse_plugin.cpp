/*
 * Looks up the pulse PCM in ALSA's configuration, and hands error messages from handler to caller
 * through a buffer that each thread has for itself.
 */
#include "audio/alsa_pulse_plugin.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>

namespace {

thread_local char t_lastAlsaError[512];

}  // namespace

bool AlsaPulsePluginConfigured() {
  snd_config_t* top = nullptr;
  if (snd_config_update_ref(&top) < 0 || !top) return false;
  snd_config_t* node = nullptr;
  const bool defined = snd_config_search(top, "pcm.pulse", &node) == 0;
  // Only the lookup's result is kept, since node points into the tree released here.
  snd_config_unref(top);
  return defined;
}

void KeepAlsaError(const char*, int, const char*, int, const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(t_lastAlsaError, sizeof t_lastAlsaError, format, args);
  va_end(args);
}

std::string TakeAlsaError() {
  std::string text = t_lastAlsaError;
  t_lastAlsaError[0] = '\0';
  return text;
}
