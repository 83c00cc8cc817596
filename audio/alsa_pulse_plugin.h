#pragma once
// What ALSA says when a stream on its "pulse" plug-in does not open: every
// stream of the device layer goes through that plug-in, which Debian ships
// apart (libasound2-plugins) and PipeWire systems may lack.
#include <string>

// Whether ALSA's configuration defines the plug-in's PCM ("pcm.pulse").
bool AlsaPulsePluginConfigured();

// ALSA's error handler: keeps the last message of the calling thread
// instead of printing it (ALSA reports every device it probes on stderr).
// Takes no lock and allocates nothing.
void KeepAlsaError(const char* file, int line, const char* function, int error, const char* format, ...);
// The calling thread's last kept message, then forgotten; empty for none.
std::string TakeAlsaError();
