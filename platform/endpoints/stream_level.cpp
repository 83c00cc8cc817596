/*
 * Lists the server's source outputs, collects those whose property matches, then sends volume and
 * mute changes for them. Both steps are asynchronous requests on one CPulseOneShot, and the
 * callbacks report back through locals of SetCaptureStreamsToFullLevel while RunUntil turns the
 * loop. The time limit therefore spans connecting, listing and changing.
 */
#include "platform/endpoints/stream_level.h"

#include <pulse/pulseaudio.h>

#include <vector>

#include "platform/endpoints/pulse_one_shot.h"

namespace {

struct Found {
  uint32_t index;
  pa_cvolume volume;
  bool muted;
};

struct ListState {
  const std::string* key;
  const std::string* value;
  std::vector<Found> found;
  bool done = false;
};

void OnSourceOutput(pa_context*, const pa_source_output_info* info, int eol, void* user) {
  auto* state = static_cast<ListState*>(user);
  if (eol) {
    state->done = true;
    return;
  }
  if (!info || !info->proplist) return;
  const char* v = pa_proplist_gets(info->proplist, state->key->c_str());
  if (v && *state->value == v) state->found.push_back({info->index, info->volume, info->mute != 0});
}

// Counts an answer whatever its success flag says, so a refused change does not keep the wait
// going.
void OnDone(pa_context*, int, void* user) { --*static_cast<int*>(user); }

}  // namespace

int SetCaptureStreamsToFullLevel(const std::string& key, const std::string& value, int timeoutMs) {
  CPulseOneShot server(timeoutMs);
  if (!server.Connect()) return -1;
  pa_context* context = server.Context();
  ListState state{&key, &value, {}};
  pa_operation* list = pa_context_get_source_output_info_list(context, OnSourceOutput, &state);
  if (!list) return -1;
  pa_operation_unref(list);
  if (!server.RunUntil([&] { return state.done; })) return -1;

  int pending = 0;
  for (const Found& f : state.found) {
    pa_cvolume full = f.volume;
    // Reset puts each channel at normal volume, which the comparison below uses to skip streams
    // already there.
    pa_cvolume_reset(&full, f.volume.channels > 0 ? f.volume.channels : 1);
    pa_operation* op = nullptr;
    if (f.volume.channels > 0 && !pa_cvolume_equal(&full, &f.volume) &&
        (op = pa_context_set_source_output_volume(context, f.index, &full, OnDone, &pending))) {
      // Counting after the request is sound because callbacks run only inside RunUntil, on this
      // same thread.
      ++pending;
      pa_operation_unref(op);
    }
    if (f.muted && (op = pa_context_set_source_output_mute(context, f.index, 0, OnDone, &pending))) {
      ++pending;
      pa_operation_unref(op);
    }
  }
  if (pending > 0 && !server.RunUntil([&] { return pending <= 0; })) return -1;
  return static_cast<int>(state.found.size());
}
