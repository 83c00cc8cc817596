/*
 * Turns lists of macro entries into the functions that dispatch a window's messages and an
 * object's events. Message entries are tested in the order written: a matching one unpacks the
 * parameters, calls its handler and ends the dispatch with TRUE if the handled flag is still set.
 * Otherwise control falls through to the next entry, and past the last one to FALSE. The class has
 * to supply SetMsgHandled and IsMsgHandled, whose flag the outer function saves and restores
 * around each dispatch. Event entries have no such flag: the first match ends the search, and
 * unmatched events go to the base class.
 */
#pragma once
// Window-message maps for host windows, in the WTL style the program uses:
//
//   BEGIN_MSG_MAP_EX(SDlgMain)
//     MSG_WM_INITDIALOG(OnInitDialog)
//     MESSAGE_HANDLER_EX(WM_OUTPUT_RESULT, OnOutputResult)
//     CHAIN_MSG_MAP(SHostWnd)
//   END_MSG_MAP()
//
// A handler may call SetMsgHandled(FALSE) so that the message goes on to the
// next entries (and the chained base map).

#define BEGIN_MSG_MAP_EX(theClass)                                                             \
 public:                                                                                       \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                            DWORD dwMsgMapID = 0) override {                                   \
    BOOL bOldMsgHandled = IsMsgHandled();                                                      \
    BOOL bRet = _ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);        \
    SetMsgHandled(bOldMsgHandled);                                                             \
    return bRet;                                                                               \
  }                                                                                            \
  BOOL _ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                             DWORD dwMsgMapID) {                                               \
    (void)hWnd; (void)wParam; (void)lParam; (void)lResult;                                     \
    if (dwMsgMapID != 0) return FALSE;

// FALSE tells the caller, for example a derived map that chains here, that the message is still
// open. lResult may by then hold the value of a handler that declined.
#define END_MSG_MAP() \
    return FALSE;     \
  }

// The flag is set before the call, so a handler that never touches it counts as having handled the
// message. The other entries do the same.
#define MSG_WM_INITDIALOG(func)                                            \
  if (uMsg == WM_INITDIALOG) {                                             \
    SetMsgHandled(TRUE);                                                   \
    lResult = static_cast<LRESULT>(func(reinterpret_cast<HWND>(wParam), lParam)); \
    if (IsMsgHandled()) return TRUE;                                       \
  }

// The handler gets lParam as an untyped pointer and has to cast it to CREATESTRUCT itself. Its
// result matters: Windows abandons the creation on -1.
#define MSG_WM_CREATE(func)                                                \
  if (uMsg == WM_CREATE) {                                                 \
    SetMsgHandled(TRUE);                                                   \
    lResult = static_cast<LRESULT>(func(reinterpret_cast<void*>(lParam))); \
    if (IsMsgHandled()) return TRUE;                                       \
  }

// A handler that hides a base map's own WM_DESTROY work must clear the flag to let the message
// reach it.
#define MSG_WM_DESTROY(func)   \
  if (uMsg == WM_DESTROY) {    \
    SetMsgHandled(TRUE);       \
    func();                    \
    lResult = 0;               \
    if (IsMsgHandled()) return TRUE; \
  }

// While the flag stays set, later entries and a base map chained below do not see the close
// request.
#define MSG_WM_CLOSE(func)     \
  if (uMsg == WM_CLOSE) {      \
    SetMsgHandled(TRUE);       \
    func();                    \
    lResult = 0;               \
    if (IsMsgHandled()) return TRUE; \
  }

// One entry receives the timers of every id, so func must tell them apart and clear the flag for
// ids it does not own, or a base map's timers stop working.
#define MSG_WM_TIMER(func)                     \
  if (uMsg == WM_TIMER) {                      \
    SetMsgHandled(TRUE);                       \
    func(static_cast<UINT_PTR>(wParam));       \
    lResult = 0;                               \
    if (IsMsgHandled()) return TRUE;           \
  }

// func gets the kind of resize and the new client size, width in the low word: an lParam of
// 0x01E00280 gives 640 by 480.
#define MSG_WM_SIZE(func)                                              \
  if (uMsg == WM_SIZE) {                                               \
    SetMsgHandled(TRUE);                                               \
    func(static_cast<UINT>(wParam), SOUI::CSize(LOWORD(lParam), HIWORD(lParam))); \
    lResult = 0;                                                       \
    if (IsMsgHandled()) return TRUE;                                   \
  }

// The order is notification code, id, control handle. For a menu item the code is 0 and the handle
// null.
#define MSG_WM_COMMAND(func)                                                         \
  if (uMsg == WM_COMMAND) {                                                          \
    SetMsgHandled(TRUE);                                                             \
    func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam));            \
    lResult = 0;                                                                     \
    if (IsMsgHandled()) return TRUE;                                                 \
  }

// wParam is passed on whole, and Windows uses its low four bits internally, so func should mask
// with 0xFFF0 before comparing with an SC_ value. The GET_ macros keep the sign, as screen
// coordinates can be negative on a second monitor.
#define MSG_WM_SYSCOMMAND(func)                                            \
  if (uMsg == WM_SYSCOMMAND) {                                             \
    SetMsgHandled(TRUE);                                                   \
    func(static_cast<UINT>(wParam), SOUI::CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); \
    lResult = 0;                                                           \
    if (IsMsgHandled()) return TRUE;                                       \
  }

// LRESULT func(UINT uMsg, WPARAM wParam, LPARAM lParam)
#define MESSAGE_HANDLER_EX(msg, func)                 \
  if (uMsg == (msg)) {                                \
    SetMsgHandled(TRUE);                              \
    lResult = func(uMsg, wParam, lParam);             \
    if (IsMsgHandled()) return TRUE;                  \
  }

// Both ends belong to the range; func tells the messages apart by uMsg.
#define MESSAGE_RANGE_HANDLER_EX(msgFirst, msgLast, func) \
  if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {          \
    SetMsgHandled(TRUE);                                  \
    lResult = func(uMsg, wParam, lParam);                 \
    if (IsMsgHandled()) return TRUE;                      \
  }

// The qualified name bypasses virtual dispatch; a plain call would enter the derived map again and
// recurse. Entries written below this one see only what the base map left unhandled.
#define CHAIN_MSG_MAP(theChainClass)                                                         \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID)) \
    return TRUE;

// The host's notification reflection: nothing is native here.
#define REFLECT_NOTIFICATIONS_EX()

// Event maps: BOOL OnEvent(EventArgs*) override built from entries by name.
#define EVENT_MAP_BEGIN()                               \
 public:                                                \
  BOOL OnEvent(SOUI::EventArgs* pEvt) override {        \
    (void)pEvt;

// The count goes up before the call, and pEvt is not touched after func returns. func takes no
// arguments and cannot pass the event on to the base class.
#define EVENT_NAME_COMMAND(name, func)                                                    \
  if (pEvt->GetID() == SOUI::EventCmd::EventID && pEvt->nameFrom.Compare(name) == 0) {   \
    pEvt->handled++;                                                                      \
    func();                                                                               \
    return TRUE;                                                                          \
  }

// The cast rests on the id comparison alone, so evtClass::EventID must belong to no other event
// type.
#define EVENT_NAME_HANDLER(name, evtClass, func)                                          \
  if (pEvt->GetID() == evtClass::EventID && pEvt->nameFrom.Compare(name) == 0) {          \
    pEvt->handled++;                                                                      \
    func(static_cast<evtClass*>(pEvt));                                                   \
    return TRUE;                                                                          \
  }

// Needs EVENT_MAP_CHAIN in the same class. An inherited __baseCls_OnEvent would compile too, but
// would skip the entries of the direct base.
#define EVENT_MAP_END() \
    return __baseCls_OnEvent(pEvt); \
  }

// The qualified call is what keeps this from coming back to the derived OnEvent without end.
#define EVENT_MAP_CHAIN(baseClass) \
  BOOL __baseCls_OnEvent(SOUI::EventArgs* e) { return baseClass::OnEvent(e); }
