#pragma once
// The events an element fires and who listens to them. Subscriptions are by
// event id or name; an equal subscription (same member function on the same
// object, or the same plain function) is not added twice. A muted set fires
// nothing.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/kit/event_args.h"

namespace SOUI {

class Subscriber {
 public:
  Subscriber() = default;
  template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<bool, F, EventArgs*>>>
  Subscriber(F f) : fn_(std::move(f)) {}
  Subscriber(BOOL (*f)(EventArgs*)) : fn_([f](EventArgs* e) { return f(e) != FALSE; }) {
    key_.assign(reinterpret_cast<const char*>(&f), sizeof(f));
  }
  template <typename C, typename R>
  Subscriber(R (C::*method)(EventArgs*), C* obj)
      : fn_([method, obj](EventArgs* e) { return static_cast<bool>((obj->*method)(e)); }) {
    key_.assign(reinterpret_cast<const char*>(&method), sizeof(method));
    key_.append(reinterpret_cast<const char*>(&obj), sizeof(obj));
  }

  bool operator()(EventArgs* e) const { return fn_ && fn_(e); }
  bool SameAs(const Subscriber& o) const { return !key_.empty() && key_ == o.key_; }
  explicit operator bool() const { return static_cast<bool>(fn_); }

 private:
  std::function<bool(EventArgs*)> fn_;
  std::string key_;  // identity of function (and object); empty for lambdas
};

class SEventSet {
 public:
  void addEvent(int id, const wchar_t* name);
  void removeEvent(int id);
  bool isEventPresent(int id) const;
  int GetEventId(const wchar_t* name) const;  // -1 when unknown

  bool subscribeEvent(int id, const Subscriber& sub);
  bool subscribeEvent(const wchar_t* name, const Subscriber& sub);
  template <class T>
  bool subscribeEvent(const Subscriber& sub) {
    addEvent(T::EventID, T::GetClassName());
    return subscribeEvent(T::EventID, sub);
  }
  bool unsubscribeEvent(int id, const Subscriber& sub);

  // Calls the event's subscribers in order; each one that returns true adds
  // to args.handled. Nothing when muted.
  void FireEvent(EventArgs& args);

  void setMutedState(bool muted) { muted_ = muted; }
  bool isMuted() const { return muted_; }

 private:
  struct Slot {
    SStringW name;
    std::vector<Subscriber> subs;
  };
  std::map<int, Slot> events_;
  bool muted_ = false;
};

}  // namespace SOUI
