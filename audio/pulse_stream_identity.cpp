#include "audio/pulse_stream_identity.h"

#include <pulse/context.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

struct ClientIdentity {
  int devType = DEV_TYPE_MIC;
  std::string tag;
};

thread_local CPulseStreamScope* t_scope = nullptr;

// The clients of the device layer's own streams. Taken by the plug-in's
// threads when they make a stream, never on a device's data path.
std::mutex g_clientsMutex;
std::map<const void*, ClientIdentity> g_clients;

struct ProplistDeleter {
  void operator()(pa_proplist* p) const { pa_proplist_free(p); }
};
using Proplist = std::unique_ptr<pa_proplist, ProplistDeleter>;

bool IsInput(int devType) { return devType == DEV_TYPE_MIC || devType == DEV_TYPE_LOOPBACK; }

const char* StreamKindName(int devType) {
  return devType == DEV_TYPE_MIC ? "microphone" : devType == DEV_TYPE_LOOPBACK ? "system-sound" : "playback";
}

}  // namespace

const char* PulseStreamMediaName(int devType) {
  switch (devType) {
    case DEV_TYPE_MIC: return "Microphone";
    case DEV_TYPE_LOOPBACK: return "System Sound";
    default: return "Playback";
  }
}

std::string PulseStreamRestoreKey(int devType) {
  // The server's own form of a key ("source-output-by-application-id:..."),
  // with the source after the program's id, so that each is restored apart.
  return std::string(IsInput(devType) ? "source-output" : "sink-input") + "-by-application-id:" +
         kPulseApplicationId + "/" + StreamKindName(devType);
}

std::string PulseStreamNodeName(int devType) { return std::string(kPulseApplicationId) + "." + StreamKindName(devType); }

CPulseStreamScope::CPulseStreamScope(int devType, std::string tag)
    : m_devType(devType), m_tag(std::move(tag)) {
  t_scope = this;
}

CPulseStreamScope::~CPulseStreamScope() {
  if (t_scope == this) t_scope = nullptr;
}

std::vector<const void*> CPulseStreamScope::TakeClients() { return std::exchange(m_clients, {}); }

void CPulseStreamScope::Adopt(const void* client) {
  {
    std::lock_guard lock(g_clientsMutex);
    g_clients[client] = ClientIdentity{m_devType, m_tag};
  }
  m_clients.push_back(client);
}

void ForgetPulseClients(const std::vector<const void*>& clients) {
  std::lock_guard lock(g_clientsMutex);
  for (const void* client : clients) g_clients.erase(client);
}

bool IsOwnPulseClient(const void* client) {
  std::lock_guard lock(g_clientsMutex);
  return g_clients.count(client) != 0;
}

pa_context* NewPulseClient(pa_mainloop_api* mainloop, const char* name) {
  CPulseStreamScope* scope = t_scope;
  if (!scope) return pa_context_new_with_proplist(mainloop, name, nullptr);
  Proplist props(pa_proplist_new());
  pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ID, kPulseApplicationId);
  pa_proplist_sets(props.get(), PA_PROP_APPLICATION_ICON_NAME, kPulseApplicationIcon);
  pa_context* context = pa_context_new_with_proplist(mainloop, kPulseApplicationName, props.get());
  if (context) scope->Adopt(context);
  return context;
}

pa_stream* NewPulseStream(pa_context* context, const char* name, const pa_sample_spec* spec,
                          const pa_channel_map* map) {
  ClientIdentity identity;
  {
    std::lock_guard lock(g_clientsMutex);
    const auto it = g_clients.find(context);
    if (it == g_clients.end()) return pa_stream_new_with_proplist(context, name, spec, map, nullptr);
    identity = it->second;
  }
  const char* mediaName = PulseStreamMediaName(identity.devType);
  Proplist props(pa_proplist_new());
  pa_proplist_sets(props.get(), PA_PROP_MEDIA_NAME, mediaName);
  pa_proplist_sets(props.get(), PA_PROP_MEDIA_ICON_NAME,
                   identity.devType == DEV_TYPE_MIC ? "audio-input-microphone" : "audio-card");
  // PulseAudio's stream restore files the stream under this key instead of
  // the program's name, which both sources would share.
  pa_proplist_sets(props.get(), "module-stream-restore.id", PulseStreamRestoreKey(identity.devType).c_str());
  // WirePlumber keys its restore by the program's id as well and has no key
  // of a stream's choosing; the recorder sets its own levels, so nothing is
  // restored or saved for its streams there.
  pa_proplist_sets(props.get(), "state.restore-props", "false");
  pa_proplist_sets(props.get(), "node.name", PulseStreamNodeName(identity.devType).c_str());
  pa_proplist_sets(props.get(), kPulseStreamTagProperty, identity.tag.c_str());
  return pa_stream_new_with_proplist(context, mediaName, spec, map, props.get());
}
