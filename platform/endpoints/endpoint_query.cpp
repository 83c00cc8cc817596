#include "platform/endpoints/endpoint_query.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/endpoints/pulse_log.h"

namespace {

struct QueryState {
  EndpointSnapshot* out;
  int pending = 0;
};

void OnSink(pa_context*, const pa_sink_info* info, int eol, void* user) {
  auto* state = static_cast<QueryState*>(user);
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
  --state->pending;
}

}  // namespace

EndpointSnapshot QueryEndpoints(int timeoutMs) {
  EndpointSnapshot snapshot;
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return snapshot;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Quillmark Voice Recorder");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto iterateUntil = [&](auto done) {
    while (!done()) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0) return false;
      if (pa_mainloop_poll(loop) < 0) return false;
      if (pa_mainloop_dispatch(loop) < 0) return false;
    }
    return true;
  };

  bool ready = false;
  if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    ready = iterateUntil([&] {
      pa_context_state_t s = pa_context_get_state(context);
      return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    }) && pa_context_get_state(context) == PA_CONTEXT_READY;
  }
  if (ready) {
    QueryState state{&snapshot, 3};
    auto unref = [](pa_operation* op) { if (op) pa_operation_unref(op); else return false; return true; };
    bool sent = unref(pa_context_get_sink_info_list(context, OnSink, &state)) &&
                unref(pa_context_get_source_info_list(context, OnSource, &state)) &&
                unref(pa_context_get_server_info(context, OnServer, &state));
    snapshot.connected = sent && iterateUntil([&] {
      return state.pending <= 0 || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context));
    }) && state.pending <= 0;
    if (!snapshot.connected) {
      // A partial answer must not look like a server without devices.
      snapshot = EndpointSnapshot{};
    }
  }
  ReportPulseReachable(snapshot.connected,
                       context ? pa_strerror(pa_context_errno(context)) : "out of memory");
  if (context) {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  return snapshot;
}

std::string EffectiveDefaultSource(const EndpointSnapshot& snapshot) {
  for (const auto& s : snapshot.sources)
    if (s.name == snapshot.defaultSource && !s.isMonitor) return s.name;
  for (const auto& s : snapshot.sources)
    if (!s.isMonitor) return s.name;
  return "";
}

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

bool IsPlainEndpointName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}
