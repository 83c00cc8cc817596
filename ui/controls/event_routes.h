#pragma once
// A window's kit events by sender, as a table in place of a chain of name
// comparisons: each row names the event, the controls (CtrlName indexes) it
// comes from and what the window does with it.
//
//   static const EventRoute<SDlgX> kRoutes[] = {
//       {EventCmd::EventID, {CtrlName::btn_close, CtrlName::btn_no}, [](SDlgX& d, EventArgs*) { d.Close(); }},
//   };
//   if (RouteEvent(*this, evt, kRoutes)) return TRUE;
//   return SDlgBase::OnEvent(evt);
#include <cstddef>
#include <initializer_list>

#include "platform/kit/event_args.h"
#include "ui/controls/ctrl_name_table.h"

namespace SOUI {

template <class Window>
struct EventRoute {
  int eventId;
  std::initializer_list<int> senders;
  void (*handle)(Window& window, EventArgs* evt);
};

// Runs the first row whose event and sender are evt's; the event then
// bubbles no further. Whether a row ran (an event without a sender name
// never matches).
template <class Window, std::size_t N>
bool RouteEvent(Window& window, EventArgs* evt, const EventRoute<Window> (&routes)[N]) {
  const SStringW& name = evt->nameFrom;
  if (name.IsEmpty()) return false;
  const int id = evt->GetID();
  for (const EventRoute<Window>& route : routes) {
    if (route.eventId != id) continue;
    for (int sender : route.senders) {
      if (name != CtrlNameTable[sender]) continue;
      route.handle(window, evt);
      evt->bubbleUp = false;
      return true;
    }
  }
  return false;
}

}  // namespace SOUI
