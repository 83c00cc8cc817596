/*
 * Carries what happened from the object that fires an event to its handlers, as one small class
 * per kind of event. EventArgs holds what they have in common, TplEventArgs answers GetID from the
 * derived class's EventID, and the derived classes add the fields of their event. The sender
 * creates the object, fills the fields and fires it; a handler tells the kind by GetID or GetName,
 * casts, reads the fields and may write back through members such as bubbleUp or bCancel. The
 * fields are public and start at neutral values, so whatever a sender leaves unset can be
 * recognised.
 */
#pragma once
// Event arguments. Every event is a class with an EventID and a name (its
// class name); a program defines its own on TplEventArgs:
//
//   class EventMine : public TplEventArgs<EventMine> {
//     DEF_SOBJECT(TplEventArgs<EventMine>, L"on_mine")
//    public:
//     enum { EventID = 10030001 };
//     explicit EventMine(SObject* sender) : TplEventArgs<EventMine>(sender) {}
//   };
#include "platform/kit/sobject.h"

namespace SOUI {

// One object serves all handlers of a firing, so what one handler writes here is seen by those
// after it.
class EventArgs : public SObject {
  DEF_SOBJECT(SObject, L"eventargs")
 public:
  explicit EventArgs(SObject* pSender);
  virtual int GetID() const = 0;
  // The name is the class name given to DEF_SOBJECT, so the two cannot drift apart; renaming the
  // class string renames the event.
  virtual const wchar_t* GetName() const { return GetObjectClass(); }
  SObject* Sender() const { return sender; }

  // A plain pointer that owns nothing: the event is only good while its sender lives. Sender()
  // returns the same pointer.
  SObject* sender;
  int idFrom = 0;       // the sender's id
  SStringW nameFrom;    // the sender's name
  // Starts true, so an event bubbles unless a handler objects.
  bool bubbleUp = true; // a handler may clear it to stop the bubbling
  // A count and not a flag: compare it with zero, not with TRUE, as two handlers make it 2.
  UINT handled = 0;     // how many handlers said they handled it
};

// Takes the derived class as its own parameter, so that each event gets its GetID without writing
// one. A class that passes another event as T would compile and answer with that event's id.
template <class T>
class TplEventArgs : public EventArgs {
 public:
  explicit TplEventArgs(SObject* pSender) : EventArgs(pSender) {}
  // T must have a public EventID. T is still incomplete where it names this base, but complete
  // once this body is compiled.
  int GetID() const override { return T::EventID; }
};

// Expands to two arguments, the id and the name, for a function that takes them one after the
// other; it needs the class only, no event object.
#define EVENTID(x) x::EventID, x::GetClassName()

// Defines a kit event class without fields.
#define SEVT_SIMPLE(cls, id, name)                                   \
  class cls : public SOUI::TplEventArgs<cls> {                       \
    DEF_SOBJECT(SOUI::TplEventArgs<cls>, name)                       \
   public:                                                           \
    enum { EventID = id };                                           \
    explicit cls(SOUI::SObject* pSender) : SOUI::TplEventArgs<cls>(pSender) {} \
  };

// The numbers are written out, so a new entry in the middle shifts none of the others. Handlers
// tell events apart by them, so a new id must not repeat an old one, nor should a program's own
// event, which picks its number outside this list.
enum KitEventIds {
  EVT_INIT = 8000, EVT_DESTROY = 8001, EVT_SIZE = 8002, EVT_VISIBLECHANGED = 8003, EVT_STATECHANGED = 8004,
  EVT_SETFOCUS = 8100, EVT_KILLFOCUS = 8101,
  EVT_MOUSE_HOVER = 9000, EVT_MOUSE_LEAVE = 9001, EVT_LBUTTONDOWN = 9002, EVT_LBUTTONUP = 9003,
  EVT_KEYDOWN = 9004,
  EVT_CMD = 10000, EVT_CTXMENU = 10001, EVT_SCROLLVIEW_ORIGINCHANGED = 10002,
  EVT_SCROLLVIEW_SIZECHANGED = 10003, EVT_SCROLL = 10004, EVT_ITEMPANEL_CLICK = 10007,
  EVT_ITEMPANEL_DBCLICK = 10008, EVT_ITEMPANEL_RCLICK = 10009, EVT_ITEMPANEL_HOVER = 10010,
  EVT_ITEMPANEL_LEAVE = 10011, EVT_ANI_START = 10020, EVT_ANI_STOP = 10021,
  EVT_TAB_SELCHANGING = 11000, EVT_TAB_SELCHANGED = 11001, EVT_TAB_ITEMHOVER = 11002, EVT_TAB_ITEMLEAVE = 11003,
  EVT_LB_SELCHANGING = 12000, EVT_LB_SELCHANGED = 12001,
  EVT_LV_SELCHANGING = 15100, EVT_LV_SELCHANGED = 15101,
  EVT_RE_NOTIFY = 16000, EVT_SLIDER_POS = 17000,
  EVT_HEADER_CLICK = 18000, EVT_HEADER_ITEMCHANGING = 18001, EVT_HEADER_ITEMCHANGED = 18002,
  EVT_HEADER_ITEMSWAP = 18003,
  EVT_CB_SELCHANGE = 19000, EVT_CB_DROPDOWN = 19001,
  EVT_CALENDAREX_CHANGED = 20002, EVT_DATETIME_CHANGED = 20003,
  EVT_MENU_COMMAND = 21000,
};

// These events say all they have to say by their id and sender, so the macro gives them no fields.
// One that needs a field has to be written out as a class, as those below are.
SEVT_SIMPLE(EventCmd, EVT_CMD, L"on_command")
SEVT_SIMPLE(EventInit, EVT_INIT, L"on_init")
SEVT_SIMPLE(EventSwndDestroy, EVT_DESTROY, L"on_destroy")
SEVT_SIMPLE(EventSwndMouseHover, EVT_MOUSE_HOVER, L"on_mouse_hover")
SEVT_SIMPLE(EventSwndMouseLeave, EVT_MOUSE_LEAVE, L"on_mouse_leave")
SEVT_SIMPLE(EventLButtonDown, EVT_LBUTTONDOWN, L"on_mouse_lbutton_down")
SEVT_SIMPLE(EventLButtonUp, EVT_LBUTTONUP, L"on_mouse_lbutton_up")
SEVT_SIMPLE(EventSetFocus, EVT_SETFOCUS, L"on_set_focus")
SEVT_SIMPLE(EventKillFocus, EVT_KILLFOCUS, L"on_kill_focus")
SEVT_SIMPLE(EventAnimateStart, EVT_ANI_START, L"on_animate_start")
SEVT_SIMPLE(EventAnimateStop, EVT_ANI_STOP, L"on_animate_stop")

class EventSwndSize : public TplEventArgs<EventSwndSize> {
  DEF_SOBJECT(TplEventArgs<EventSwndSize>, L"on_size")
 public:
  enum { EventID = EVT_SIZE };
  explicit EventSwndSize(SObject* s) : TplEventArgs<EventSwndSize>(s) {}
  // One size only: a handler that needs the earlier size has to remember it itself.
  CSize szWnd;
};

class EventSwndVisibleChanged : public TplEventArgs<EventSwndVisibleChanged> {
  DEF_SOBJECT(TplEventArgs<EventSwndVisibleChanged>, L"on_visible_changed")
 public:
  enum { EventID = EVT_VISIBLECHANGED };
  explicit EventSwndVisibleChanged(SObject* s) : TplEventArgs<EventSwndVisibleChanged>(s) {}
  // Must be set for a show as well as for a hide, since FALSE is also the starting value.
  BOOL bVisible = FALSE;
};

// Holds the whole state before and after, not just the difference, so a handler can see the
// direction of a change as well.
class EventSwndStateChanged : public TplEventArgs<EventSwndStateChanged> {
  DEF_SOBJECT(TplEventArgs<EventSwndStateChanged>, L"on_state_changed")
 public:
  enum { EventID = EVT_STATECHANGED };
  explicit EventSwndStateChanged(SObject* s) : TplEventArgs<EventSwndStateChanged>(s) {}
  DWORD dwOldState = 0;
  DWORD dwNewState = 0;
  // XOR leaves the bits that differ. From 0x1 to 0x3, CheckState(0x2) is true and CheckState(0x1)
  // false; with several bits in state, one changed bit is enough. It does not tell whether the bit
  // was set or cleared.
  bool CheckState(DWORD state) const { return ((dwOldState ^ dwNewState) & state) != 0; }
};

class EventKeyDown : public TplEventArgs<EventKeyDown> {
  DEF_SOBJECT(TplEventArgs<EventKeyDown>, L"on_key_down")
 public:
  enum { EventID = EVT_KEYDOWN };
  explicit EventKeyDown(SObject* s) : TplEventArgs<EventKeyDown>(s) {}
  UINT nChar = 0;
  UINT nFlags = 0;
  // A plain bool here, unlike the BOOL of the selection events; it starts false, so a key nobody
  // objects to is not cancelled.
  bool bCancel = false;
};

class EventScrollViewOriginChanged : public TplEventArgs<EventScrollViewOriginChanged> {
  DEF_SOBJECT(TplEventArgs<EventScrollViewOriginChanged>, L"on_scrollview_origin_changed")
 public:
  enum { EventID = EVT_SCROLLVIEW_ORIGINCHANGED };
  explicit EventScrollViewOriginChanged(SObject* s) : TplEventArgs<EventScrollViewOriginChanged>(s) {}
  // Both ends are kept, so a handler gets the distance scrolled by subtracting them.
  CPoint ptOldOrigin;
  CPoint ptNewOrigin;
};

class EventScrollViewSizeChanged : public TplEventArgs<EventScrollViewSizeChanged> {
  DEF_SOBJECT(TplEventArgs<EventScrollViewSizeChanged>, L"on_scrollview_size_changed")
 public:
  enum { EventID = EVT_SCROLLVIEW_SIZECHANGED };
  explicit EventScrollViewSizeChanged(SObject* s) : TplEventArgs<EventScrollViewSizeChanged>(s) {}
  // The sizes are those of the scrolled view, apart from the origin, which has its own event.
  CSize szOldViewSize;
  CSize szNewViewSize;
};

class EventScroll : public TplEventArgs<EventScroll> {
  DEF_SOBJECT(TplEventArgs<EventScroll>, L"on_scroll")
 public:
  enum { EventID = EVT_SCROLL };
  explicit EventScroll(SObject* s) : TplEventArgs<EventScroll>(s) {}
  int nSbCode = 0;
  int nPos = 0;
  // One event class serves both directions; a handler for an object with two scroll bars has to
  // look at this before using nPos.
  BOOL bVertical = FALSE;
};

class EventSliderPos : public TplEventArgs<EventSliderPos> {
  DEF_SOBJECT(TplEventArgs<EventSliderPos>, L"on_slider_pos")
 public:
  enum { EventID = EVT_SLIDER_POS };
  explicit EventSliderPos(SObject* s) : TplEventArgs<EventSliderPos>(s) {}
  int nPos = 0;
};

class EventItemPanelClick : public TplEventArgs<EventItemPanelClick> {
  DEF_SOBJECT(TplEventArgs<EventItemPanelClick>, L"on_itempanel_click")
 public:
  enum { EventID = EVT_ITEMPANEL_CLICK };
  explicit EventItemPanelClick(SObject* s) : TplEventArgs<EventItemPanelClick>(s) {}
  // As wide as the parameters of a window message, so a pointer fits; shortening either to int
  // could cut it.
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class EventTabSelChanging : public TplEventArgs<EventTabSelChanging> {
  DEF_SOBJECT(TplEventArgs<EventTabSelChanging>, L"on_tab_sel_changing")
 public:
  enum { EventID = EVT_TAB_SELCHANGING };
  explicit EventTabSelChanging(SObject* s) : TplEventArgs<EventTabSelChanging>(s) {}
  // -1 is no index, so it can stand for no tab on either side of the change; test for it before
  // using the value to look up a tab.
  int uOldSel = -1;
  int uNewSel = -1;
  // Stays FALSE unless a handler writes it. The changed event below has no such field, as the
  // choice is made by then.
  BOOL bCancel = FALSE;
};

class EventTabSelChanged : public TplEventArgs<EventTabSelChanged> {
  DEF_SOBJECT(TplEventArgs<EventTabSelChanged>, L"on_tab_sel_changed")
 public:
  enum { EventID = EVT_TAB_SELCHANGED };
  explicit EventTabSelChanged(SObject* s) : TplEventArgs<EventTabSelChanged>(s) {}
  // The same pair as in the changing event, so one piece of code can read both.
  int uOldSel = -1;
  int uNewSel = -1;
};

class EventTabItemHover : public TplEventArgs<EventTabItemHover> {
  DEF_SOBJECT(TplEventArgs<EventTabItemHover>, L"on_tab_item_hover")
 public:
  enum { EventID = EVT_TAB_ITEMHOVER };
  explicit EventTabItemHover(SObject* s) : TplEventArgs<EventTabItemHover>(s) {}
  // Named differently from iLeave of the next event, so code written for one does not compile with
  // the other by mistake.
  int iHover = -1;
};

class EventTabItemLeave : public TplEventArgs<EventTabItemLeave> {
  DEF_SOBJECT(TplEventArgs<EventTabItemLeave>, L"on_tab_item_leave")
 public:
  enum { EventID = EVT_TAB_ITEMLEAVE };
  explicit EventTabItemLeave(SObject* s) : TplEventArgs<EventTabItemLeave>(s) {}
  // The index of the tab being left; with -1 nothing was filled in.
  int iLeave = -1;
};

class EventLBSelChanging : public TplEventArgs<EventLBSelChanging> {
  DEF_SOBJECT(TplEventArgs<EventLBSelChanging>, L"on_listbox_sel_changing")
 public:
  enum { EventID = EVT_LB_SELCHANGING };
  explicit EventLBSelChanging(SObject* s) : TplEventArgs<EventLBSelChanging>(s) {}
  // New comes before old here, the reverse of the tab and list view events. Use the names and do
  // not rely on the order.
  int nNewSel = -1;
  int nOldSel = -1;
  // A veto has to be given here, since the changed event cannot carry one.
  BOOL bCancel = FALSE;
};

class EventLBSelChanged : public TplEventArgs<EventLBSelChanged> {
  DEF_SOBJECT(TplEventArgs<EventLBSelChanged>, L"on_listbox_sel_changed")
 public:
  enum { EventID = EVT_LB_SELCHANGED };
  explicit EventLBSelChanged(SObject* s) : TplEventArgs<EventLBSelChanged>(s) {}
  int nNewSel = -1;
  // Kept beside the new index, so a handler can update just the two rows concerned.
  int nOldSel = -1;
};

class EventLVSelChanging : public TplEventArgs<EventLVSelChanging> {
  DEF_SOBJECT(TplEventArgs<EventLVSelChanging>, L"on_listview_select_changing")
 public:
  enum { EventID = EVT_LV_SELCHANGING };
  explicit EventLVSelChanging(SObject* s) : TplEventArgs<EventLVSelChanging>(s) {}
  // The same meaning as in the list box event, under other names; a handler shared by both kinds
  // has to branch on the id before it casts.
  int iOldSel = -1;
  int iNewSel = -1;
  BOOL bCancel = FALSE;
};

class EventLVSelChanged : public TplEventArgs<EventLVSelChanged> {
  DEF_SOBJECT(TplEventArgs<EventLVSelChanged>, L"on_listview_select_changed")
 public:
  enum { EventID = EVT_LV_SELCHANGED };
  explicit EventLVSelChanged(SObject* s) : TplEventArgs<EventLVSelChanged>(s) {}
  // Carries no veto, unlike the changing event.
  int iOldSel = -1;
  int iNewSel = -1;
};

class EventRENotify : public TplEventArgs<EventRENotify> {
  DEF_SOBJECT(TplEventArgs<EventRENotify>, L"on_richedit_notify")
 public:
  enum { EventID = EVT_RE_NOTIFY };
  explicit EventRENotify(SObject* s) : TplEventArgs<EventRENotify>(s) {}
  // Says which notification this is, so a handler should test it first: one event id covers them
  // all.
  DWORD iNotify = 0;  // EN_CHANGE 0x300
  // Untyped and null until set; check it before casting.
  void* pv = nullptr;
  HRESULT hr = S_OK;
};

class EventHeaderClick : public TplEventArgs<EventHeaderClick> {
  DEF_SOBJECT(TplEventArgs<EventHeaderClick>, L"on_header_click")
 public:
  enum { EventID = EVT_HEADER_CLICK };
  explicit EventHeaderClick(SObject* s) : TplEventArgs<EventHeaderClick>(s) {}
  // An item index, with -1 for none.
  int iItem = -1;
};

class EventHeaderItemChanging : public TplEventArgs<EventHeaderItemChanging> {
  DEF_SOBJECT(TplEventArgs<EventHeaderItemChanging>, L"on_header_item_changing")
 public:
  enum { EventID = EVT_HEADER_ITEMCHANGING };
  explicit EventHeaderItemChanging(SObject* s) : TplEventArgs<EventHeaderItemChanging>(s) {}
  int iItem = -1;
  // Goes with iItem: a width without a valid item says nothing. This event has no bCancel, so a
  // handler cannot refuse through a field of it.
  int nWidth = 0;
};

class EventHeaderItemChanged : public TplEventArgs<EventHeaderItemChanged> {
  DEF_SOBJECT(TplEventArgs<EventHeaderItemChanged>, L"on_header_item_changed")
 public:
  enum { EventID = EVT_HEADER_ITEMCHANGED };
  explicit EventHeaderItemChanged(SObject* s) : TplEventArgs<EventHeaderItemChanged>(s) {}
  int iItem = -1;
  // The same fields as in the changing event; only the id and the class tell a step of the change
  // from its end.
  int nWidth = 0;
};

class EventHeaderItemSwap : public TplEventArgs<EventHeaderItemSwap> {
  DEF_SOBJECT(TplEventArgs<EventHeaderItemSwap>, L"on_header_item_swap")
 public:
  enum { EventID = EVT_HEADER_ITEMSWAP };
  explicit EventHeaderItemSwap(SObject* s) : TplEventArgs<EventHeaderItemSwap>(s) {}
  // Two positions of one move: from 0 to 2 reads iOldIndex 0 and iNewIndex 2.
  int iOldIndex = -1;
  int iNewIndex = -1;
};

class EventCBSelChange : public TplEventArgs<EventCBSelChange> {
  DEF_SOBJECT(TplEventArgs<EventCBSelChange>, L"on_combobox_sel_change")
 public:
  enum { EventID = EVT_CB_SELCHANGE };
  explicit EventCBSelChange(SObject* s) : TplEventArgs<EventCBSelChange>(s) {}
  // Only the present choice is carried, without the earlier one that the list box events have; -1
  // means nothing is chosen.
  int nCurSel = -1;
};

class EventCBDropdown : public TplEventArgs<EventCBDropdown> {
  DEF_SOBJECT(TplEventArgs<EventCBDropdown>, L"on_combobox_dropdown")
 public:
  enum { EventID = EVT_CB_DROPDOWN };
  explicit EventCBDropdown(SObject* s) : TplEventArgs<EventCBDropdown>(s) {}
  // Typed as the base object, so a handler casts it to what it expects, after a check for null.
  SObject* pDropDown = nullptr;
};

class EventCalendarExChanged : public TplEventArgs<EventCalendarExChanged> {
  DEF_SOBJECT(TplEventArgs<EventCalendarExChanged>, L"on_calendarex_changed")
 public:
  enum { EventID = EVT_CALENDAREX_CHANGED };
  explicit EventCalendarExChanged(SObject* s) : TplEventArgs<EventCalendarExChanged>(s) {}
  // Zero is no valid day or month, which marks a date not filled in. The order is day, month,
  // year.
  WORD iNewDay = 0, iNewMonth = 0, iNewYear = 0;
  int nBtnType = 0;
};

class EventDateTimeChanged : public TplEventArgs<EventDateTimeChanged> {
  DEF_SOBJECT(TplEventArgs<EventDateTimeChanged>, L"on_datetime_changed")
 public:
  enum { EventID = EVT_DATETIME_CHANGED };
  explicit EventDateTimeChanged(SObject* s) : TplEventArgs<EventDateTimeChanged>(s) {}
  // A full date and time in one structure, unlike the three separate numbers of the calendar
  // event.
  SYSTEMTIME newTime;
};

}  // namespace SOUI
