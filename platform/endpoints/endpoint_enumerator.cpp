/*
 * Keeps one PulseAudio connection on a threaded mainloop and turns its events into calls on a
 * single client. Once the context is ready, OnState subscribes and asks for sinks, sources and
 * server info; later events update sinks_ and sources_, which supply names for removals and the
 * capture fallback. Default changes pass through a short timer to CheckDefaults and
 * ReportDefaults, which compares them with the last values. A failed context is replaced from a
 * retry timer. Callbacks run on the loop thread with the mainloop lock held, and other threads
 * take that lock to touch the same state; descriptions_ has its own mutex.
 */
#include "platform/endpoints/endpoint_enumerator.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include "platform/endpoints/endpoint_query.h"
#include "platform/os/utf8_text.h"
#include "platform/endpoints/pulse_log.h"


namespace {
void OnSubscriptionEvent(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* user);
}  // namespace

CEndpointEnumerator::~CEndpointEnumerator() { Shutdown(); }

// The first call creates the loop and connects; a later one only swaps client_ and answers with
// the current ready_. If the connection attempt fails, the answer is false, but the loop and its
// retry timer stay and go on trying. Not for the loop thread, which may not take the mainloop lock
// again.
bool CEndpointEnumerator::RegisterEndpointNotificationCallback(IMMNotificationClient* client) {
  if (!client) return false;
  if (loop_) {
    pa_threaded_mainloop_lock(loop_);
    client_ = client;
    bool ok = ready_;
    pa_threaded_mainloop_unlock(loop_);
    return ok;
  }
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return false;
  stopping_ = false;
  pa_threaded_mainloop_lock(loop_);
  client_ = client;
  bool ok = pa_threaded_mainloop_start(loop_) >= 0 && Connect();
  // Waiting releases the mainloop lock, so that OnState and OnInitialServerInfo can run on the
  // loop thread and signal. The flags are tested again after each wakeup.
  if (ok) {
    // Wait for the first look at the server, so that a change made right
    // after registering is reported.
    while (!ready_ && !failed_) pa_threaded_mainloop_wait(loop_);
    ok = ready_;
  }
  pa_threaded_mainloop_unlock(loop_);
  return ok;
}

void CEndpointEnumerator::UnregisterEndpointNotificationCallback(IMMNotificationClient* client) {
  if (!loop_) return;
  // A client may unregister from inside its own notification. The loop thread already holds the
  // lock then, and PulseAudio forbids taking it there. From another thread, taking the lock waits
  // for a running callback to finish.
  bool inLoop = pa_threaded_mainloop_in_thread(loop_);
  if (!inLoop) pa_threaded_mainloop_lock(loop_);
  // Another client registered in the meantime is left in place; the connection stays open either
  // way.
  if (client_ == client) client_ = nullptr;
  if (!inLoop) pa_threaded_mainloop_unlock(loop_);
}

// True means that an attempt was started or a retry scheduled, not that the server answered;
// ready_ and failed_ tell the outcome. The caller holds the mainloop lock or is on the loop
// thread.
bool CEndpointEnumerator::Connect() {
  ready_ = false;
  failed_ = false;
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Quillmark Voice Recorder (endpoints)");
  if (!context_) return false;
  pa_context_set_state_callback(context_, &CEndpointEnumerator::OnState, this);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    failed_ = true;
    everFailed_ = true;
    ScheduleReconnect();
  }
  return true;
}

void CEndpointEnumerator::DropContext() {
  if (!context_) return;
  // The callbacks go first: disconnecting moves the context to its terminated state, and OnState
  // would take that for a lost server and schedule a reconnect.
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

void CEndpointEnumerator::ScheduleReconnect() {
  // One retry at a time. The timer is created through the failed context, which is therefore kept
  // until OnRetry replaces it.
  if (retry_ || stopping_ || !context_) return;
  ReportPulseReachable(false, pa_strerror(pa_context_errno(context_)));
  // The time is absolute, in microseconds: now plus 2 * 1,000,000.
  retry_ = pa_context_rttime_new(context_, pa_rtclock_now() + kReconnectSeconds * PA_USEC_PER_SEC,
                                 &CEndpointEnumerator::OnRetry, this);
}

void CEndpointEnumerator::OnRetry(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* user) {
  auto* self = static_cast<CEndpointEnumerator*>(user);
  api->time_free(event);
  // Cleared before Connect, because a new failure there has to be able to arm the next retry.
  self->retry_ = nullptr;
  self->DropContext();
  self->Connect();
}

void CEndpointEnumerator::ScheduleDefaultsCheck() {
  // A pending check is not pushed back: events at 0, 30 and 60 ms lead to one read at about 100
  // ms, and an event after that read arms another.
  if (defaultsCheck_ || stopping_ || !context_) return;
  defaultsCheck_ = pa_context_rttime_new(context_, pa_rtclock_now() + kDefaultsCheckMs * PA_USEC_PER_MSEC,
                                         &CEndpointEnumerator::OnDefaultsCheck, this);
}

void CEndpointEnumerator::OnDefaultsCheck(pa_mainloop_api* api, pa_time_event* event, const timeval*, void* user) {
  auto* self = static_cast<CEndpointEnumerator*>(user);
  api->time_free(event);
  self->defaultsCheck_ = nullptr;
  self->CheckDefaults();
}

// Timers and context are released under the lock while the loop still exists. everReady_ and the
// last defaults survive, so registering again counts as a reconnection and reports both defaults.
void CEndpointEnumerator::Shutdown() {
  if (!loop_) return;
  pa_threaded_mainloop_lock(loop_);
  stopping_ = true;
  client_ = nullptr;
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  for (pa_time_event** event : {&retry_, &defaultsCheck_}) {
    if (!*event) continue;
    api->time_free(*event);
    *event = nullptr;
  }
  DropContext();
  // Stopping joins the loop thread, which needs this lock to finish, so it must be released first.
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

// Looks in descriptions_ first and asks the server only for an unknown id, without storing that
// answer. It uses namesMutex_ instead of the mainloop lock, so it can also be called from a
// notification.
std::wstring CEndpointEnumerator::GetFriendlyName(const std::wstring& endpointId) {
  const std::string id = WideToUtf8Lenient(endpointId);
  {
    std::lock_guard lock(namesMutex_);
    auto it = descriptions_.find(id);
    if (it != descriptions_.end()) return Utf8ToWideLenient(it->second);
  }
  // The mutex is already released here, since the query can block until its timeout and Remember
  // needs the mutex on the loop thread.
  EndpointSnapshot snapshot = QueryEndpoints();
  for (const auto* list : {&snapshot.sinks, &snapshot.sources})
    for (const auto& d : *list)
      if (d.name == id) return Utf8ToWideLenient(d.description);
  return L"";
}

// The maps are keyed by server index because a removal event carries nothing else to identify the
// endpoint. Seeing an index or name again overwrites its entry.
void CEndpointEnumerator::Remember(bool sink, uint32_t index, const std::string& name,
                                   const std::string& description, bool isMonitor) {
  (sink ? sinks_ : sources_)[index] = Known{name, isMonitor};
  std::lock_guard lock(namesMutex_);
  descriptions_[name] = description;
}

// Same rule as EffectiveDefaultSource, applied to sources_. If the default is a monitor or not in
// the map, the non-monitor source with the lowest index is used, as the map is ordered by index.
std::string CEndpointEnumerator::EffectiveCaptureDefault(const std::string& rawDefault) {
  for (const auto& [index, known] : sources_)
    if (known.name == rawDefault && !known.isMonitor) return known.name;
  for (const auto& [index, known] : sources_)
    if (!known.isMonitor) return known.name;
  return "";
}

void CEndpointEnumerator::Deliver(const std::function<void(IMMNotificationClient*)>& call) {
  if (client_) call(client_);
}

void CEndpointEnumerator::OnState(pa_context* c, void* user) {
  auto* self = static_cast<CEndpointEnumerator*>(user);
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY: {
      // Subscribing before the lists are requested means a device that appears while they are
      // being read still raises an event.
      pa_context_set_subscribe_callback(c, &OnSubscriptionEvent, self);
      auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                      PA_SUBSCRIPTION_MASK_SOURCE |
                                                      PA_SUBSCRIPTION_MASK_SERVER);
      if (auto* op = pa_context_subscribe(c, mask, nullptr, nullptr)) pa_operation_unref(op);
      // Replies come in request order: the server info last, once both lists are known.
      self->sinks_.clear();
      // Indexes belong to one server run; entries from an earlier connection could otherwise be
      // matched with unrelated devices.
      self->sources_.clear();
      if (auto* op = pa_context_get_sink_info_list(c, &CEndpointEnumerator::OnInitialSinks, self))
        pa_operation_unref(op);
      if (auto* op = pa_context_get_source_info_list(c, &CEndpointEnumerator::OnInitialSources, self))
        pa_operation_unref(op);
      if (auto* op = pa_context_get_server_info(c, &CEndpointEnumerator::OnInitialServerInfo, self))
        pa_operation_unref(op);
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      // The server is gone (or never was): try again now and then, so that
      // a restarted sound server is followed again.
      self->failed_ = true;
      // Makes the first success after a failure count as a reconnection in OnInitialServerInfo.
      self->everFailed_ = true;
      self->ready_ = false;
      self->ScheduleReconnect();
      // Wakes a RegisterEndpointNotificationCallback that is still waiting for the first result.
      pa_threaded_mainloop_signal(self->loop_, 0);
      break;
    default:
      break;
  }
}

// Devices already present are recorded without a notification; OnSinkInfo is the counterpart that
// announces new ones.
void CEndpointEnumerator::OnInitialSinks(pa_context*, const pa_sink_info* info, int eol, void* user) {
  auto* self = static_cast<CEndpointEnumerator*>(user);
  if (eol || !info || !info->name) return;
  self->Remember(true, info->index, info->name, info->description ? info->description : "", false);
}

void CEndpointEnumerator::OnInitialSources(pa_context*, const pa_source_info* info, int eol, void* user) {
  auto* self = static_cast<CEndpointEnumerator*>(user);
  if (eol || !info || !info->name) return;
  self->Remember(false, info->index, info->name, info->description ? info->description : "",
                 info->monitor_of_sink != PA_INVALID_INDEX);
}

// Completes the first look at a server. On a first connection without earlier failures the
// defaults become the silent baseline for ReportDefaults; otherwise both are reported, even if
// their names are the same.
void CEndpointEnumerator::OnInitialServerInfo(pa_context* c, const pa_server_info* info, void* user) {
  auto* self = static_cast<CEndpointEnumerator*>(user);
  // Reached again, or only now: either way, what was opened before could not
  // use this server.
  const bool reconnected = self->everReady_ || self->everFailed_;
  if (info && !reconnected) {
    self->lastDefaultSink_ = info->default_sink_name ? info->default_sink_name : "";
    self->lastDefaultSource_ =
        self->EffectiveCaptureDefault(info->default_source_name ? info->default_source_name : "");
  }
  self->ready_ = true;
  self->everReady_ = true;
  ReportPulseReachable(true, "");
  pa_threaded_mainloop_signal(self->loop_, 0);
  if (reconnected) {
    // Streams did not survive the server; whoever holds some reopens them
    // on the default-device change.
    self->reportDefaults_ = true;
    // If info is null this reports nothing and reportDefaults_ stays set, so the next successful
    // check reports both defaults.
    OnServerInfo(c, info, user);
  }
}

namespace {
void OnSubscriptionEvent(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* user) {
  CEndpointEnumerator::OnEvent(c, static_cast<int>(type), index, user);
}
}  // namespace

// The type packs the facility (sink, source or server) and the kind (new, change or remove) into
// separate bits. Change events match neither branch below and just lead to a check of the
// defaults.
void CEndpointEnumerator::OnEvent(pa_context* c, int type, uint32_t index, void* user) {
  auto* self = static_cast<CEndpointEnumerator*>(user);
  const int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
    self->ScheduleDefaultsCheck();
    return;
  }
  const bool sink = facility == PA_SUBSCRIPTION_EVENT_SINK;
  if (!sink && facility != PA_SUBSCRIPTION_EVENT_SOURCE) return;
  if (kind == PA_SUBSCRIPTION_EVENT_NEW) {
    // The defaults are looked at once the endpoint is known (OnSinkInfo).
    pa_operation* op = sink ? pa_context_get_sink_info_by_index(c, index, &CEndpointEnumerator::OnSinkInfo, self)
                            : pa_context_get_source_info_by_index(c, index, &CEndpointEnumerator::OnSourceInfo, self);
    if (op) pa_operation_unref(op);
    return;
  }
  if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
    auto& known = sink ? self->sinks_ : self->sources_;
    auto it = known.find(index);
    if (it != known.end()) {
      // Copied because erasing the entry destroys the name that the notification still needs.
      Known gone = it->second;
      known.erase(it);
      if (!gone.isMonitor) {
        const std::wstring id = Utf8ToWideLenient(gone.name);
        self->Deliver([&](IMMNotificationClient* client) {
          client->OnDeviceRemoved(id);
          client->OnDeviceStateChanged(id, DEVICE_STATE_UNPLUGGED);
        });
      }
    }
  }
  // A default may have moved without a server event of this connection.
  self->ScheduleDefaultsCheck();
}

// Announces a new sink once its name is known, as the event had only its index. If the sink is
// gone before the reply, no info arrives and nothing is announced.
void CEndpointEnumerator::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* user) {
  auto* self = static_cast<CEndpointEnumerator*>(user);
  if (eol || !info || !info->name) return;
  self->Remember(true, info->index, info->name, info->description ? info->description : "", false);
  const std::wstring id = Utf8ToWideLenient(info->name);
  self->Deliver([&](IMMNotificationClient* client) {
    client->OnDeviceAdded(id);
    client->OnDeviceStateChanged(id, DEVICE_STATE_ACTIVE);
  });
  self->ScheduleDefaultsCheck();
}

void CEndpointEnumerator::OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* user) {
  auto* self = static_cast<CEndpointEnumerator*>(user);
  if (eol || !info || !info->name) return;
  const bool monitor = info->monitor_of_sink != PA_INVALID_INDEX;
  // Monitors are remembered too, though not announced: their removal must be recognized as one to
  // stay silent, and EffectiveCaptureDefault has to skip them.
  self->Remember(false, info->index, info->name, info->description ? info->description : "", monitor);
  if (!monitor) {
    const std::wstring id = Utf8ToWideLenient(info->name);
    self->Deliver([&](IMMNotificationClient* client) {
      client->OnDeviceAdded(id);
      client->OnDeviceStateChanged(id, DEVICE_STATE_ACTIVE);
    });
  }
  self->ScheduleDefaultsCheck();
}

void CEndpointEnumerator::OnServerInfo(pa_context*, const pa_server_info* info, void* user) {
  auto* self = static_cast<CEndpointEnumerator*>(user);
  if (!info) return;
  self->ReportDefaults(info->default_sink_name ? info->default_sink_name : "",
                       self->EffectiveCaptureDefault(info->default_source_name ? info->default_source_name : ""));
}

void CEndpointEnumerator::CheckDefaults() {
  // PipeWire's PulseAudio server may go on giving this long-lived connection
  // the default it had (in its server info, and with no server event) while
  // every new connection, the device table's too, gets the new one. So the
  // defaults are read as the device table reads them. Before the first look
  // at this server (OnInitialServerInfo) there is nothing to compare with.
  if (!ready_) return;
  // Runs on the loop thread, so further events and notifications wait until the query returns.
  const EndpointSnapshot snapshot = QueryEndpoints();
  // A failed query has empty defaults, which would otherwise be reported as a change.
  if (!snapshot.connected) return;
  ReportDefaults(snapshot.defaultSink, EffectiveDefaultSource(snapshot));
}

// Both comparisons are made before the flag and the last values are overwritten. If the sink goes
// from "a" to "b" and the source stays, only the eRender call is made.
void CEndpointEnumerator::ReportDefaults(const std::string& sink, const std::string& source) {
  const bool sinkChanged = reportDefaults_ || sink != lastDefaultSink_;
  const bool sourceChanged = reportDefaults_ || source != lastDefaultSource_;
  reportDefaults_ = false;
  lastDefaultSink_ = sink;
  lastDefaultSource_ = source;
  if (sinkChanged) {
    const std::wstring id = Utf8ToWideLenient(sink);
    Deliver([&](IMMNotificationClient* c) { c->OnDefaultDeviceChanged(eRender, eMultimedia, id); });
  }
  if (sourceChanged) {
    const std::wstring id = Utf8ToWideLenient(source);
    Deliver([&](IMMNotificationClient* c) { c->OnDefaultDeviceChanged(eCapture, eMultimedia, id); });
  }
}
