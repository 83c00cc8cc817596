#pragma once
// What the sound server and the desktop's mixers are told about the streams
// the device layer opens through the ALSA pulse plug-in.
//
// The plug-in makes a PulseAudio client of its own for every device it opens,
// named "ALSA plug-in [<binary>]", with one stream named "ALSA Capture" (or
// "ALSA Playback"), and takes no properties. A mixer then shows the
// microphone and the system sound as two identical entries, and the server's
// stream restore keeps one volume for both. libpulse would read client
// properties from the environment, which a running program cannot change
// safely, and stream properties from nowhere. So the program defines
// pa_context_new and pa_stream_new itself, exported for the plug-in, which
// the dynamic loader binds to them when ALSA loads it
// (audio/program_exports/pulse_client_exports.cpp): a client made while a
// CPulseStreamScope is open on the thread carries the program's name, id and
// icon, and each stream of such a client a name and a restore key of its
// own. Every other caller in the process gets libpulse's own behaviour.
#include <string>
#include <vector>

#include "audio/dev_info.h"

inline constexpr const char* kPulseApplicationName = "Quillmark Voice Recorder";
inline constexpr const char* kPulseApplicationId = "quillmark-recorder";
// The icon the install puts in the icon theme, which the desktop entry names.
inline constexpr const char* kPulseApplicationIcon = "com.quillmark.VoiceRecorder";
// The stream property that tells one stream of this process from the others
// (its value is unique per opened device), so the device layer can find it on
// the server.
inline constexpr const char* kPulseStreamTagProperty = "quillmark.stream.tag";

// What a stream of a kind of device is called in mixers, and the key the
// server's stream restore files it under.
const char* PulseStreamMediaName(int devType);
std::string PulseStreamRestoreKey(int devType);
// The name of its node in PipeWire's graph, one for each kind of stream
// (without one, every stream of the program is named after the program).
std::string PulseStreamNodeName(int devType);

// While one is open, the PulseAudio clients made on this thread belong to a
// stream of `devType`. Scopes do not nest.
class CPulseStreamScope {
 public:
  CPulseStreamScope(int devType, std::string tag);
  ~CPulseStreamScope();
  CPulseStreamScope(const CPulseStreamScope&) = delete;
  CPulseStreamScope& operator=(const CPulseStreamScope&) = delete;

  // The clients made inside the scope; the caller forgets them (below) once
  // the device they belong to is closed.
  std::vector<const void*> TakeClients();

  // Called by the client factory on this scope's thread.
  void Adopt(const void* client);

 private:
  int m_devType;
  std::string m_tag;
  std::vector<const void*> m_clients;
};

// Drops what is known of clients whose device is closed (their addresses may
// be used again by any other client of the process).
void ForgetPulseClients(const std::vector<const void*>& clients);

// Whether a client (by address) was made inside a scope and is still known.
bool IsOwnPulseClient(const void* client);

// What the program's pa_context_new and pa_stream_new do. libpulse's own
// versions are the *_with_proplist ones without properties, which any other
// caller gets.
struct pa_context;
struct pa_mainloop_api;
struct pa_stream;
struct pa_sample_spec;
struct pa_channel_map;
pa_context* NewPulseClient(pa_mainloop_api* mainloop, const char* name);
pa_stream* NewPulseStream(pa_context* context, const char* name, const pa_sample_spec* spec,
                          const pa_channel_map* map);
