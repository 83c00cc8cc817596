#pragma once
// The endpoint enumerator: registers notification clients and turns the
// PulseAudio server's events into their calls. A new sink or source becomes
// DEVICE_STATE_ACTIVE, a removed one DEVICE_STATE_UNPLUGGED, and a change of
// the server's default sink or (non-monitor) source a default-device change.
// Sink monitors are not endpoints of their own (they are the sinks' loopback)
// and raise no events.
//
// Events are delivered on a PulseAudio threaded mainloop. Without a reachable
// server nothing is delivered and everything else keeps working; the
// connection is tried again every few seconds, and when a server is reached
// after a failed or lost connection, both defaults are reported as changed.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/endpoints/mm_endpoint.h"

struct pa_threaded_mainloop;
struct pa_mainloop_api;
struct pa_time_event;
struct timeval;
struct pa_context;
struct pa_server_info;
struct pa_sink_info;
struct pa_source_info;

class CEndpointEnumerator {
 public:
  CEndpointEnumerator() = default;
  ~CEndpointEnumerator();
  CEndpointEnumerator(const CEndpointEnumerator&) = delete;
  CEndpointEnumerator& operator=(const CEndpointEnumerator&) = delete;

  // One client at a time; registering starts watching the server. Answers
  // false when the server cannot be reached (the client then hears nothing).
  bool RegisterEndpointNotificationCallback(IMMNotificationClient* client);
  // After it returns no call of the client is running or will start.
  void UnregisterEndpointNotificationCallback(IMMNotificationClient* client);
  // Stops watching: the connection is closed and the watcher thread joined.
  // Registering again starts a new one. Not from a client's call.
  void Shutdown();

  // The description of an endpoint seen by this enumerator (kept after the
  // endpoint went away), else read from the server; empty when unknown.
  std::wstring GetFriendlyName(const std::wstring& endpointId);

 // PulseAudio's callbacks (C entry points).
  static void OnEvent(pa_context* c, int type, uint32_t index, void* self);

 private:
  struct Known {
    std::string name;
    bool isMonitor = false;
  };

  static constexpr int kReconnectSeconds = 2;
  // Events come in bursts (a volume dragged, a stream starting): the
  // defaults are read once after a burst's first event, this much later.
  static constexpr int kDefaultsCheckMs = 100;

  bool Connect();
  void DropContext();
  void ScheduleReconnect();
  static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const timeval* tv, void* self);
  static void OnState(pa_context* c, void* self);
  static void OnSinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* self);
  static void OnSourceInfo(pa_context* c, const pa_source_info* info, int eol, void* self);
  static void OnInitialSinks(pa_context* c, const pa_sink_info* info, int eol, void* self);
  static void OnInitialSources(pa_context* c, const pa_source_info* info, int eol, void* self);
  static void OnServerInfo(pa_context* c, const pa_server_info* info, void* self);
  static void OnInitialServerInfo(pa_context* c, const pa_server_info* info, void* self);

  void Remember(bool sink, uint32_t index, const std::string& name, const std::string& description,
                bool isMonitor);
  std::string EffectiveCaptureDefault(const std::string& rawDefault);
  // Reports each default that differs from the last one reported.
  void ReportDefaults(const std::string& sink, const std::string& source);
  // Reads the defaults over a connection of its own and reports a change.
  void CheckDefaults();
  // CheckDefaults soon, once for all the events until then.
  void ScheduleDefaultsCheck();
  static void OnDefaultsCheck(pa_mainloop_api* api, pa_time_event* event, const timeval* tv, void* self);
  void Deliver(const std::function<void(IMMNotificationClient*)>& call);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_time_event* retry_ = nullptr;
  pa_time_event* defaultsCheck_ = nullptr;
  bool ready_ = false;
  bool failed_ = false;  // the latest connection attempt failed
  bool everReady_ = false;
  bool everFailed_ = false;
  bool stopping_ = false;

  // Touched on the mainloop thread only (under its lock).
  IMMNotificationClient* client_ = nullptr;
  std::map<uint32_t, Known> sinks_;
  std::map<uint32_t, Known> sources_;
  std::string lastDefaultSink_;
  std::string lastDefaultSource_;
  bool reportDefaults_ = false;  // the next server info reports both defaults

  std::mutex namesMutex_;
  std::map<std::string, std::string> descriptions_;  // id -> friendly name (UTF-8)
};
