/*
 * Maps each event id to a name and a subscriber list; firing looks the id up and runs a copy of
 * that list in subscription order.
 */
#include "platform/kit/event_set.h"

namespace SOUI {

EventArgs::EventArgs(SObject* pSender) : sender(pSender) {
  if (pSender) {
    idFrom = pSender->GetObjectID();
    nameFrom = pSender->GetObjectName();
  }
}

void SEventSet::addEvent(int id, const wchar_t* name) {
  Slot& slot = events_[id];
  // Adding a known id again keeps its subscribers, and an empty name leaves the old one.
  if (name && *name) slot.name = name;
}

void SEventSet::removeEvent(int id) { events_.erase(id); }

bool SEventSet::isEventPresent(int id) const { return events_.count(id) != 0; }

int SEventSet::GetEventId(const wchar_t* name) const {
  for (auto& [id, slot] : events_)
    if (slot.name.CompareNoCase(name) == 0) return id;
  return -1;
}

bool SEventSet::subscribeEvent(int id, const Subscriber& sub) {
  if (!sub) return false;
  // Creates the slot for an unknown id, so subscribing by id also makes the event present, without
  // a name.
  Slot& slot = events_[id];
  for (auto& s : slot.subs)
    if (s.SameAs(sub)) return false;
  slot.subs.push_back(sub);
  return true;
}

bool SEventSet::subscribeEvent(const wchar_t* name, const Subscriber& sub) {
  int id = GetEventId(name);
  return id >= 0 && subscribeEvent(id, sub);
}

bool SEventSet::unsubscribeEvent(int id, const Subscriber& sub) {
  auto it = events_.find(id);
  if (it == events_.end()) return false;
  auto& subs = it->second.subs;
  for (auto s = subs.begin(); s != subs.end(); ++s) {
    // Lambdas have no key and never match here; they go only with removeEvent.
    if (s->SameAs(sub)) {
      subs.erase(s);
      return true;
    }
  }
  return false;
}

void SEventSet::FireEvent(EventArgs& args) {
  if (muted_) return;
  auto it = events_.find(args.GetID());
  if (it == events_.end()) return;
  std::vector<Subscriber> subs = it->second.subs;  // a handler may change the list
  // A subscriber that an earlier handler removed is still called this round, so its object must
  // still exist.
  for (auto& s : subs)
    if (s(&args)) ++args.handled;
}

}  // namespace SOUI
