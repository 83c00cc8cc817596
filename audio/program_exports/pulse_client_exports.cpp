// libpulse's pa_context_new and pa_stream_new as the program has them
// (audio/pulse_stream_identity.h). Compiled into each program that links
// the audio library rather than into the library: a program may keep its
// libraries' symbols to itself (--exclude-libs), and these two must stay in
// its dynamic symbol table for the ALSA pulse plug-in to find them.
#include <pulse/context.h>
#include <pulse/stream.h>

#include "audio/pulse_stream_identity.h"

extern "C" pa_context* pa_context_new(pa_mainloop_api* mainloop, const char* name) {
  return NewPulseClient(mainloop, name);
}

extern "C" pa_stream* pa_stream_new(pa_context* context, const char* name, const pa_sample_spec* spec,
                                   const pa_channel_map* map) {
  return NewPulseStream(context, name, spec, map);
}
