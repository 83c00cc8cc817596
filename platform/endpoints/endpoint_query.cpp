/*
 * Reads sinks, sources and defaults from the PulseAudio server in one blocking call.
 * QueryEndpoints sends three requests over a CPulseOneShot connection and runs it until the
 * callbacks have filled the snapshot and counted pending down to zero. The functions after it pick
 * default endpoints from such a snapshot or check a name.
 */
#include "platform/endpoints/endpoint_query.h"

#include <pulse/pulseaudio.h>

#include <string>

#include "platform/endpoints/pulse_log.h"
#include "platform/endpoints/pulse_one_shot.h"

namespace {

struct QueryState {
  EndpointSnapshot* out;
  int pending = 0;
};

void OnSink(pa_context*, const pa_sink_info* info, int eol, void* user) {
  auto* state = static_cast<QueryState*>(user);
  // The closing call of a list carries no entry; it only marks this request as answered.
  if (eol) { --state->pending; return; }
  if (!info || !info->name) return;
  EndpointDesc d;
  d.name = info->name;
  d.description = info->description ? info->description : "";
  d.channels = info->sample_spec.channels;
  d.rate = static_cast<int>(info->sample_spec.rate);
  d.monitorSource = info->monitor_source_name ? info->monitor_source_name : "";
  state->out->sinks.push_back(std::move(d));
}

void OnSource(pa_context*, const pa_source_info* info, int eol, void* user) {
  auto* state = static_cast<QueryState*>(user);
  if (eol) { --state->pending; return; }
  if (!info || !info->name) return;
  EndpointDesc d;
  d.name = info->name;
  d.description = info->description ? info->description : "";
  d.channels = info->sample_spec.channels;
  d.rate = static_cast<int>(info->sample_spec.rate);
  d.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
  state->out->sources.push_back(std::move(d));
}

void OnServer(pa_context*, const pa_server_info* info, void* user) {
  auto* state = static_cast<QueryState*>(user);
  if (info) {
    state->out->defaultSink = info->default_sink_name ? info->default_sink_name : "";
    state->out->defaultSource = info->default_source_name ? info->default_source_name : "";
  }
  // Server info comes in a single reply with no end marker, so it counts as answered even when
  // info is null.
  --state->pending;
}

}  // namespace

EndpointSnapshot QueryEndpoints(int timeoutMs) {
  EndpointSnapshot snapshot;
  CPulseOneShot server(timeoutMs);
  if (server.Connect()) {
    pa_context* context = server.Context();
    // Three answers are awaited: sinks, sources and server info.
    QueryState state{&snapshot, 3};
    // Dropping the reference does not cancel a request. A null operation means that it could not
    // be sent, and the && chain then skips the rest.
    auto unref = [](pa_operation* op) { if (op) pa_operation_unref(op); else return false; return true; };
    bool sent = unref(pa_context_get_sink_info_list(context, OnSink, &state)) &&
                unref(pa_context_get_source_info_list(context, OnSource, &state)) &&
                unref(pa_context_get_server_info(context, OnServer, &state));
    snapshot.connected = sent && server.RunUntil([&] { return state.pending <= 0; });
    if (!snapshot.connected) {
      // A partial answer must not look like a server without devices.
      snapshot = EndpointSnapshot{};
    }
  }
  ReportPulseReachable(snapshot.connected, server.ErrorText());
  return snapshot;
}

// With a monitor or an unlisted name as the default, the first non-monitor source in the list is
// taken.
std::string EffectiveDefaultSource(const EndpointSnapshot& snapshot) {
  for (const auto& s : snapshot.sources)
    if (s.name == snapshot.defaultSource && !s.isMonitor) return s.name;
  for (const auto& s : snapshot.sources)
    if (!s.isMonitor) return s.name;
  return "";
}

// An empty answer can mean a failed query or no matching endpoint. A default sink counts only if
// it is also in the sink list.
std::string GetDefaultAudioEndpointId(EDataFlow flow) {
  EndpointSnapshot snapshot = QueryEndpoints();
  if (!snapshot.connected) return "";
  if (flow == eRender) {
    for (const auto& s : snapshot.sinks)
      if (s.name == snapshot.defaultSink) return s.name;
    return "";
  }
  return EffectiveDefaultSource(snapshot);
}

// Each byte is tested, so "mic 1" fails on its space and non-ASCII UTF-8 text on its first byte
// above 127. An empty name is refused as well.
bool IsPlainEndpointName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}
