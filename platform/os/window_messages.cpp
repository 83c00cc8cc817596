/*
 * Maps window handles to receiving objects and carries messages to them over two queues, one for
 * posted messages and one for sends whose callers wait. A GSource on the default main context
 * reports work while either queue holds an entry, and its dispatch takes entries singly, sends
 * first. One Layer behind one mutex holds the queues, the handle map, the UI thread's id and the
 * stack of running loops. Handlers, filters and deleters run with that mutex released, so they can
 * call back in here. A send made on the UI thread skips the queue and calls the handler directly.
 */
#include "platform/os/window_messages.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/os/message_dispatch.h"

namespace {

// Shared by the blocked sender and the queue, so it outlives whichever lets go first. result and
// state change under Layer::mu, and state leaves kWaiting once.
struct PendingSend {
  MSG msg;
  LRESULT result = 0;
  enum State { kWaiting, kDone, kFailed } state = kWaiting;
};

// An empty deleter means that there is no payload to free when the message is dropped.
struct Posted {
  MSG msg;
  std::function<void()> deleter;
};

struct Layer {
  std::mutex mu;
  std::condition_variable sendDone;
  std::unordered_map<std::uintptr_t, IMessageTarget*> windows;
  std::uintptr_t nextHandle = 0x10000;
  std::deque<Posted> posted;
  std::deque<std::shared_ptr<PendingSend>> sends;
  bool uiSet = false;
  std::thread::id uiThread;
  bool loopEnded = false;
  std::vector<SMessageLoop*> loops;  // UI thread only
};

Layer& L() {
  static Layer* layer = new Layer;  // lives for the whole process
  return *layer;
}

std::uintptr_t Key(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

// The caller holds l.mu.
bool ReadyLocked(Layer& l) { return !l.posted.empty() || !l.sends.empty(); }

// The source has no timeout of its own (-1), so a loop that is already polling notices a new entry
// only after a wake-up. That is why other threads call Wake after queueing.
gboolean SourcePrepare(GSource*, gint* timeout) {
  *timeout = -1;
  std::lock_guard lock(L().mu);
  return ReadyLocked(L());
}
// Looks again after the poll, which finds entries queued while the loop slept.
gboolean SourceCheck(GSource*) {
  std::lock_guard lock(L().mu);
  return ReadyLocked(L());
}

// Runs a send on the UI thread and releases its sender. The message goes straight to the handler,
// past the loop's filters, unlike a posted one. A window that is gone ends the send as kFailed, so
// the sender does not wait on.
void ServeSend(const std::shared_ptr<PendingSend>& send) {
  MSG msg = send->msg;
  bool delivered = false;
  LRESULT result = 0;
  {
    IMessageTarget* target = nullptr;
    {
      std::lock_guard lock(L().mu);
      auto it = L().windows.find(Key(msg.hwnd));
      if (it != L().windows.end()) target = it->second;
    }
    if (target) {
      result = target->HandleWindowMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
      delivered = true;
    }
  }
  std::lock_guard lock(L().mu);
  send->result = result;
  send->state = delivered ? PendingSend::kDone : PendingSend::kFailed;
  // Senders share one condition variable. notify_one could wake a sender whose own send is still
  // waiting and leave the right one asleep.
  L().sendDone.notify_all();
}

// Serves one waiting send or one posted message; false when none is queued.
bool ServeOne() {
  std::shared_ptr<PendingSend> send;
  Posted post;
  bool havePost = false;
  {
    std::lock_guard lock(L().mu);
    // Sends overtake posts: with posts A and B queued, a send C that arrives later is served
    // first. The entry leaves the queue before its handler runs, so a nested loop goes on with the
    // next one.
    if (!L().sends.empty()) {
      send = L().sends.front();
      L().sends.pop_front();
    } else if (!L().posted.empty()) {
      post = std::move(L().posted.front());
      L().posted.pop_front();
      havePost = true;
    } else {
      return false;
    }
  }
  if (send) {
    ServeSend(send);
  } else if (havePost) {
    if (!os_detail::DeliverToWindow(post.msg) && post.deleter) post.deleter();
  }
  return true;
}

// Serves at most 64 entries a turn, so a flood of messages cannot keep other sources waiting. Of
// 100 queued, 64 go now; the other 36 keep the source ready for the next turn.
gboolean SourceDispatch(GSource*, GSourceFunc, gpointer) {
  // One at a time: a handler may run a nested loop that goes on serving.
  for (int i = 0; i < 64 && ServeOne(); ++i) {
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_sourceFuncs = {SourcePrepare, SourceCheck, SourceDispatch, nullptr, nullptr, nullptr};

void EnsureSource() {
  static std::once_flag once;
  std::call_once(once, [] {
    GSource* source = g_source_new(&g_sourceFuncs, sizeof(GSource));
    // GLib otherwise blocks a source while it is being dispatched, and a modal loop inside a
    // handler would get no messages.
    g_source_set_can_recurse(source, TRUE);
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_attach(source, os_detail::UiMainContext());
    g_source_unref(source);
  });
}

void Wake() { g_main_context_wakeup(os_detail::UiMainContext()); }

// A null onlyFor fails the whole queue. Entries are also erased, so ServeOne cannot deliver a send
// whose caller was already told it failed. The caller holds l.mu.
void FailSendsLocked(Layer& l, HWND onlyFor) {
  for (auto it = l.sends.begin(); it != l.sends.end();) {
    if (!onlyFor || (*it)->msg.hwnd == onlyFor) {
      (*it)->state = PendingSend::kFailed;
      it = l.sends.erase(it);
    } else {
      ++it;
    }
  }
  l.sendDone.notify_all();
}

}  // namespace

namespace os_detail {

GMainContext* UiMainContext() { return g_main_context_default(); }

// True also when a filter swallowed the message; false means that the window is gone, which makes
// ServeOne run the deleter. With no loop running, as under PumpUiMessages, no filter is asked.
bool DeliverToWindow(MSG& msg) {
  IMessageTarget* target = nullptr;
  {
    std::lock_guard lock(L().mu);
    auto it = L().windows.find(Key(msg.hwnd));
    if (it != L().windows.end()) target = it->second;
  }
  if (!target) return false;
  if (SMessageLoop* loop = CurrentMessageLoop()) {
    if (loop->PreTranslateMessage(&msg)) return true;
  }
  target->HandleWindowMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  return true;
}

}  // namespace os_detail

// The first caller's thread stays the UI thread; later calls change nothing.
void SetUiThread() {
  EnsureSource();
  std::lock_guard lock(L().mu);
  if (!L().uiSet) {
    L().uiSet = true;
    L().uiThread = std::this_thread::get_id();
  }
}

bool IsUiThread() {
  std::lock_guard lock(L().mu);
  return L().uiSet && L().uiThread == std::this_thread::get_id();
}

HWND CreateMessageWindow(IMessageTarget* target) {
  SetUiThread();
  std::lock_guard lock(L().mu);
  // Handles run 0x10000, 0x10010 and so on: never null, and a destroyed window's handle is not
  // handed out again.
  std::uintptr_t h = L().nextHandle;
  L().nextHandle += 0x10;
  L().windows[h] = target;
  return reinterpret_cast<HWND>(h);
}

// The record and its queued messages go under one lock, so no post or send can slip in between.
// Deleters are collected and run after unlocking, because mu is not recursive and they may call
// back in here.
void DestroyMessageWindow(HWND hwnd) {
  std::vector<std::function<void()>> deleters;
  {
    std::lock_guard lock(L().mu);
    if (!L().windows.erase(Key(hwnd))) return;
    FailSendsLocked(L(), hwnd);
    for (auto it = L().posted.begin(); it != L().posted.end();) {
      if (it->msg.hwnd == hwnd) {
        if (it->deleter) deleters.push_back(std::move(it->deleter));
        it = L().posted.erase(it);
      } else {
        ++it;
      }
    }
  }
  os_detail::OnWindowDestroyed(hwnd);
  for (auto& d : deleters) d();
}

bool IsWindow(HWND hwnd) {
  if (!hwnd) return false;
  std::lock_guard lock(L().mu);
  return L().windows.count(Key(hwnd)) != 0;
}

bool PostMessageWithDeleter(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                            std::function<void()> deleter) {
  {
    std::lock_guard lock(L().mu);
    if (!hwnd || !L().windows.count(Key(hwnd))) return false;
    L().posted.push_back(Posted{MSG{hwnd, msg, wParam, lParam}, std::move(deleter)});
  }
  EnsureSource();
  // The UI thread looks at the queue before it next waits: only another
  // thread's post has to wake it (a wake-up of its own costs a loop turn).
  if (!IsUiThread()) Wake();
  return true;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageWithDeleter(hwnd, msg, wParam, lParam, nullptr);
}

bool SendMessageTry(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (result) *result = 0;
  // Waiting here would deadlock, since this is the thread that serves the queue.
  if (IsUiThread()) {
    IMessageTarget* target = nullptr;
    {
      std::lock_guard lock(L().mu);
      auto it = L().windows.find(Key(hwnd));
      if (it != L().windows.end()) target = it->second;
    }
    if (!target) return false;
    LRESULT r = target->HandleWindowMessage(hwnd, msg, wParam, lParam);
    if (result) *result = r;
    return true;
  }
  auto send = std::make_shared<PendingSend>();
  send->msg = MSG{hwnd, msg, wParam, lParam};
  std::unique_lock lock(L().mu);
  // Checked under the same lock as the push. Run sets loopEnded and fails the queue under that
  // lock too, so a send is either refused here or failed there, never left waiting.
  if (!hwnd || !L().windows.count(Key(hwnd)) || L().loopEnded) return false;
  L().sends.push_back(send);
  EnsureSource();
  Wake();
  // The wait releases mu so that the UI thread can serve; a send made before a loop runs waits
  // until one does.
  L().sendDone.wait(lock, [&] { return send->state != PendingSend::kWaiting; });
  if (send->state != PendingSend::kDone) return false;
  if (result) *result = send->result;
  return true;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  SendMessageTry(hwnd, msg, wParam, lParam, &r);
  return r;
}

// Holds plain pointers: the loop does not own its filters.
struct SMessageLoop::Filters {
  std::vector<IMessageFilter*> list;
};

SMessageLoop::SMessageLoop(bool modal) : modal_(modal), filters_(new Filters) {}
SMessageLoop::~SMessageLoop() { delete filters_; }

int SMessageLoop::Run() {
  SetUiThread();
  {
    std::lock_guard lock(L().mu);
    if (L().loops.empty() && !modal_) L().loopEnded = false;
    L().loops.push_back(this);
  }
  running_ = true;
  quit_ = false;
  GMainContext* ctx = os_detail::UiMainContext();
  while (!quit_) g_main_context_iteration(ctx, TRUE);
  running_ = false;
  std::lock_guard lock(L().mu);
  auto& loops = L().loops;
  loops.erase(std::remove(loops.begin(), loops.end(), this), loops.end());
  // A modal loop that ends last leaves loopEnded false, and queued sends stay for the next loop.
  if (loops.empty() && !modal_) {
    L().loopEnded = true;
    FailSendsLocked(L(), nullptr);
  }
  return exitCode_;
}

void SMessageLoop::Quit(int exitCode) {
  exitCode_ = exitCode;
  quit_ = true;
  // The loop may be blocked in its poll and would not look at quit_ until something else happened.
  Wake();
}

bool SMessageLoop::AddMessageFilter(IMessageFilter* filter) {
  auto& v = filters_->list;
  if (!filter || std::find(v.begin(), v.end(), filter) != v.end()) return false;
  v.push_back(filter);
  return true;
}

bool SMessageLoop::RemoveMessageFilter(IMessageFilter* filter) {
  auto& v = filters_->list;
  auto it = std::find(v.begin(), v.end(), filter);
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}

BOOL SMessageLoop::PreTranslateMessage(MSG* msg) {
  // Newest filter first; a copy, since a filter may remove itself.
  std::vector<IMessageFilter*> copy = filters_->list;
  for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
    if ((*it)->PreTranslateMessage(msg)) return TRUE;
  }
  return FALSE;
}

bool SMessageLoop::PumpPending() {
  while (!quit_ && g_main_context_iteration(os_detail::UiMainContext(), FALSE)) {
  }
  return !quit_;
}

void PostQuitMessage(int exitCode) {
  std::vector<SMessageLoop*> loops;
  {
    std::lock_guard lock(L().mu);
    loops = L().loops;
  }
  // Flags are set from the outermost loop inwards, yet the innermost returns first, as each outer
  // Run is still inside a handler.
  for (auto* loop : loops) loop->Quit(exitCode);
}

SMessageLoop* CurrentMessageLoop() {
  std::lock_guard lock(L().mu);
  return L().loops.empty() ? nullptr : L().loops.back();
}

void PumpUiMessages() {
  SetUiThread();
  // The limit ends the pump even if handlers keep posting new messages.
  for (int i = 0; i < 10000 && g_main_context_iteration(os_detail::UiMainContext(), FALSE); ++i) {
  }
}

bool UiLoopEnded() {
  std::lock_guard lock(L().mu);
  return L().loopEnded;
}

void ResetUiLoopEnded() {
  std::lock_guard lock(L().mu);
  L().loopEnded = false;
}
