/*
 * Drives windows built from layouts with clicks, keys and a virtual clock, and checks where the
 * resulting events, timers and messages end up. An event fires at an element, runs that element's
 * subscribers, then climbs through its parents until a handler returns true or the host's own hook
 * receives it; a recording host at the top of that path shows what got through. The dialog tests
 * register their script with WhenShown before calling DoModal, because DoModal returns only after
 * the dialog has ended, so the script has to run inside it. Worker threads test sends that the UI
 * thread must answer.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "kit_fixture.h"

using namespace SOUI;

namespace {

// A host that records the events reaching its hook.
class RecordingHost : public SHostWnd {
 public:
  using SHostWnd::SHostWnd;
  // Keeps the id and a copy of the name, not the event pointer: an event can be a local of the
  // code that fires it, as in the timer test below, and be gone when the test looks.
  BOOL OnEvent(EventArgs* evt) override {
    seen.push_back({evt->GetID(), evt->nameFrom});
    return TRUE;
  }
  std::vector<std::pair<int, SStringW>> seen;
  // The hook records events of every kind, so tests compare this filtered list, which keeps the
  // firing order, and stay unaffected by other events a click may cause.
  std::vector<SStringW> Commands() const {
    std::vector<SStringW> v;
    for (auto& [id, name] : seen)
      if (id == EventCmd::EventID) v.push_back(name);
    return v;
  }
};

TEST_F(KitTest, ClickFiresCommandToSubscriberAndHostUnlessMuted) {
  RecordingHost host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  SWindow* btn = host.FindChildByName(L"btn_ok");
  int subscriberCalls = 0;
  btn->subscribeEvent<EventCmd>([&](EventArgs* e) {
    ++subscriberCalls;
    EXPECT_EQ(e->nameFrom, L"btn_ok");
    return false;  // not handled: it bubbles on to the host
  });
  ASSERT_TRUE(driver_->Click(L"btn_ok"));
  EXPECT_EQ(subscriberCalls, 1);
  // The command arrives here only because the subscriber above returned false.
  EXPECT_EQ(host.Commands(), std::vector<SStringW>{L"btn_ok"});

  // A click on the background is no command.
  host.seen.clear();
  driver_->ClickAt(&host, CPoint(290, 5));
  EXPECT_TRUE(host.Commands().empty());
  EXPECT_EQ(host.GetHostName(), L"events_test");

  // Events of a child bubble through its parents to the host.
  host.seen.clear();
  driver_->Click(L"btn_inner");
  EXPECT_EQ(host.Commands(), std::vector<SStringW>{L"btn_inner"});

  // A muted set fires nothing, neither to subscribers nor up to the host.
  host.seen.clear();
  btn->GetEventSet()->setMutedState(true);
  driver_->Click(L"btn_ok");
  EXPECT_EQ(subscriberCalls, 1);
  EXPECT_TRUE(host.Commands().empty());
  host.seen.clear();
  // The inner button itself is not muted. Its command is lost because it has to pass through the
  // panel's set on the way up.
  host.FindChildByName(L"panel")->GetEventSet()->setMutedState(true);
  driver_->Click(L"btn_inner");
  EXPECT_TRUE(host.Commands().empty());
}

TEST_F(KitTest, HandledEventStopsBubblingAndEqualSubscriptionIsIgnored) {
  RecordingHost host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  struct Handler {
    int calls = 0;
    BOOL OnCmd(EventArgs*) { ++calls; return TRUE; }
  } handler;
  SWindow* panel = host.FindChildByName(L"panel");
  EXPECT_TRUE(panel->subscribeEvent<EventCmd>(Subscriber(&Handler::OnCmd, &handler)));
  // This second Subscriber is a separate temporary, so the refusal shows that subscribers are
  // compared by method and object. Had both been kept, the single click below would count two
  // calls.
  EXPECT_FALSE(panel->subscribeEvent<EventCmd>(Subscriber(&Handler::OnCmd, &handler)));
  driver_->Click(L"btn_inner");
  EXPECT_EQ(handler.calls, 1);
  // OnCmd returned TRUE at the panel, so the click on its child climbs no further.
  EXPECT_TRUE(host.Commands().empty());
}

TEST_F(KitTest, CheckToggledAndRadioGroupKeepsOneChecked) {
  SHostWnd host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  EXPECT_FALSE(driver_->IsChecked(L"chk_auto"));
  driver_->Click(L"chk_auto");
  EXPECT_TRUE(driver_->IsChecked(L"chk_auto"));
  driver_->Click(L"chk_auto");
  EXPECT_FALSE(driver_->IsChecked(L"chk_auto"));

  EXPECT_TRUE(driver_->IsChecked(L"rb_a"));
  driver_->Click(L"rb_b");
  EXPECT_TRUE(driver_->IsChecked(L"rb_b"));
  EXPECT_FALSE(driver_->IsChecked(L"rb_a"));

  // A disabled element takes no clicks.
  host.FindChildByName(L"rb_a")->EnableWindow(FALSE);
  // Choosing rb_b has left rb_a unchecked, so a click that got through would show as a change.
  driver_->Click(L"rb_a");
  EXPECT_FALSE(driver_->IsChecked(L"rb_a"));
}

// Program-defined event on TplEventArgs, subscribed by its name.
class EventTwTiming : public TplEventArgs<EventTwTiming> {
  DEF_SOBJECT(TplEventArgs<EventTwTiming>, L"on_event_tw_timing")
 public:
  enum { EventID = 10030001 };
  explicit EventTwTiming(SObject* source) : TplEventArgs<EventTwTiming>(source) {}
  int seconds = 0;
};

TEST_F(KitTest, ProgramEventSubscribedByNameAndElementTimerRunsOnVirtualClock) {
  RecordingHost host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  SWindow* panel = host.FindChildByName(L"panel");
  // The panel's set is told of the event first, so that the subscription below can find it by the
  // name given in DEF_SOBJECT.
  panel->GetEventSet()->addEvent(EVENTID(EventTwTiming));
  int got = 0;
  EXPECT_TRUE(panel->GetEventSet()->subscribeEvent(L"on_event_tw_timing", [&](EventArgs* e) {
    got = static_cast<EventTwTiming*>(e)->seconds;
    return true;
  }));

  // An element whose timer fires the program event.
  class Ticker : public SWindow {
   public:
    int ticks = 0;
   protected:
    // Handles timer 1 only and marks any other id as not handled. The event is fired from the
    // ticker while the subscriber sits on the panel, so it also has to bubble up one level.
    void OnTimer(char id) override {
      if (id != 1) return SetMsgHandled(FALSE);
      EventTwTiming evt(this);
      evt.seconds = ++ticks;
      FireEvent(evt);
    }
  };
  auto* ticker = new Ticker;
  panel->InsertChild(ticker);
  ASSERT_TRUE(ticker->SetTimer(1, 250));
  driver_->AdvanceTime(1000);
  // 1000 ms at one tick per 250 ms gives 4 ticks, and the last event carried seconds = 4.
  EXPECT_EQ(ticker->ticks, 4);
  EXPECT_EQ(got, 4);
  // A destroyed element's timer stops with it.
  panel->DestroyChild(ticker);
  driver_->AdvanceTime(1000);
  // A surviving timer would have raised this to 8. The check reads got because ticker no longer
  // points to a live element.
  EXPECT_EQ(got, 4);
}

// Control nests here: Run executes the posted task, which blocks in DoModal; the shown callback
// starts the worker, whose send is answered on the UI thread by ProcessWindowMessage. That ends
// the dialog with 8, DoModal returns, and Quit lets Run return.
TEST_F(KitTest, ModalDialogServesCrossThreadSendAndReturnsEndCode) {
  SHostWnd main(L"LAYOUT:events_test");
  ASSERT_TRUE(main.Create(nullptr));
  main.ShowWindow(SW_SHOW);

  class Dialog : public SHostDialog {
   public:
    Dialog() : SHostDialog(L"LAYOUT:dlg_modal") {}
    BOOL ProcessWindowMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
      if (msg == WM_USER + 5) {
        // The answer is set and the dialog ended within the same send, so the worker must still
        // get its 77 although the window is closing.
        r = 77;
        EndDialog(8);
        return TRUE;
      }
      return SHostDialog::ProcessWindowMessage(h, msg, w, l, r, id);
    }
  };

  LRESULT answered = 0;
  bool sent = false;
  std::thread worker;
  INT_PTR code = 0;
  bool ownerDisabledWhileModal = false;
  driver_->WhenShown(L"LAYOUT:dlg_modal", [&](SHostWnd* dlg) {
    ownerDisabledWhileModal = !main.IsWindowEnabled();
    EXPECT_EQ(driver_->GetText(L"txt_msg"), L"等待");
    HWND h = dlg->m_hWnd;
    // The handle is captured by value because the local h is gone once this callback returns,
    // while the worker may still be using it.
    worker = std::thread([&, h] { sent = SendMessageTry(h, WM_USER + 5, 0, 0, &answered); });
  });
  driver_->Post([&] {
    Dialog dlg;
    code = dlg.DoModal(main.m_hWnd);
    app_->Quit(0);
  });
  app_->Run(main.m_hWnd);
  // The worker writes sent and answered without any lock, so they may be read only after the join.
  worker.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(answered, 77);
  EXPECT_EQ(code, 8);
  EXPECT_TRUE(ownerDisabledWhileModal);
  EXPECT_TRUE(main.IsWindowEnabled());
  ResetUiLoopEnded();
}

TEST_F(KitTest, DialogEndsWithCancelOnEscapeCloseAndIdButton) {
  struct Case {
    const char* how;
    INT_PTR expected;
  };
  const Case cases[] = {{"escape", IDCANCEL}, {"close", IDCANCEL}, {"btn_no", IDCANCEL}, {"btn_ok", 5}};
  for (const auto& c : cases) {
    // A std::string makes the comparisons below compare characters; with const char* they would
    // compare addresses.
    std::string how = c.how;
    driver_->WhenShown(L"LAYOUT:dlg_modal", [&, how](SHostWnd* dlg) {
      if (how == "escape") driver_->KeyPress(VK_ESCAPE);
      else if (how == "close") dlg->PostMessage(WM_CLOSE);
      else if (how == "btn_no") driver_->Click(L"btn_no");
      else static_cast<SHostDialog*>(dlg)->EndDialog(5);
    });
    SHostDialog dlg(L"LAYOUT:dlg_modal");
    EXPECT_EQ(dlg.DoModal(nullptr), c.expected) << how;
    EXPECT_EQ(dlg.m_hWnd, nullptr);
  }
  // A dialog's loop ending is not the end of the UI loop: sends still work.
  SHostWnd host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  // Atomic because the UI thread polls it while the worker runs; ok can be a plain bool since it
  // is read only after the join.
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread worker([&] {
    LRESULT r;
    ok = SendMessageTry(host.m_hWnd, WM_USER + 9, 0, 0, &r);
    done = true;
  });
  // The send can be answered only while this thread pumps, so joining straight away would block
  // both threads. The count bounds the wait to 60000 rounds of at least 1 ms, about a minute.
  for (int i = 0; i < 60000 && !done; ++i) {
    driver_->Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_TRUE(ok);
}

// The keys a dialog's focused element leaves: Escape presses the cancel
// element (id 2), Enter the default button (id 1); a focused button takes
// Enter itself, before an accelerator of the window.
TEST_F(KitTest, DialogKeysPressTheCancelElementOrTheDefaultButton) {
  class Dialog : public SHostDialog {
   public:
    Dialog() : SHostDialog(L"LAYOUT:dlg_keys") {}
    BOOL OnEvent(EventArgs* evt) override {
      // Recorded before the base class handles the command, which may end the dialog.
      if (evt->GetID() == EventCmd::EventID) pressed.push_back(evt->nameFrom);
      return SHostDialog::OnEvent(evt);
    }
    // Notes the end at once, so a script still running inside DoModal can tell whether its keys
    // closed the dialog.
    void EndDialog(INT_PTR code) override {
      ended = true;
      SHostDialog::EndDialog(code);
    }
    std::vector<SStringW> pressed;
    bool ended = false;
  };
  struct Accel : IAcceleratorTarget {
    int hits = 0;
    bool OnAcceleratorPressed(const CAccelerator&) override { return ++hits, true; }
  };
  struct Case {
    const char* what;
    const wchar_t* focus;  // null: nothing focused
    std::function<void(SHostWnd&)> prepare;
    std::vector<UINT> keys;
    INT_PTR code;
    std::vector<SStringW> pressed;
    int accelHits;
  };
  auto nothing = [](SHostWnd&) {};
  auto hide = [](const wchar_t* name) { return [name](SHostWnd& d) { d.FindChildByName(name)->SetVisible(FALSE); }; };
  // Rows with two keys expect Enter to leave the dialog open and use Escape to close it. On btn_x,
  // Enter adds btn_x and Escape then adds btn_no, giving both names in that order; with OK
  // disabled, Enter adds nothing and only btn_no is listed.
  const Case cases[] = {
      {"Escape presses Cancel", nullptr, nothing, {VK_ESCAPE}, IDCANCEL, {L"btn_no"}, 0},
      {"Escape in the edit presses Cancel", L"edit_name", nothing, {VK_ESCAPE}, IDCANCEL, {L"btn_no"}, 0},
      {"Escape without Cancel ends the dialog", nullptr, hide(L"btn_no"), {VK_ESCAPE}, IDCANCEL, {}, 0},
      {"Enter in the edit presses OK", L"edit_name", nothing, {VK_RETURN}, IDOK, {L"btn_ok"}, 0},
      {"Enter on the check box presses OK", L"chk_opt", nothing, {VK_RETURN}, IDOK, {L"btn_ok"}, 0},
      {"Enter on Cancel presses Cancel", L"btn_no", nothing, {VK_RETURN}, IDCANCEL, {L"btn_no"}, 0},
      {"Enter on the caption's button presses it only", L"btn_x", nothing, {VK_RETURN, VK_ESCAPE}, IDCANCEL,
       {L"btn_x", L"btn_no"}, 0},
      {"Enter without a usable OK does nothing", L"edit_name",
       [](SHostWnd& d) { d.FindChildByName(L"btn_ok")->EnableWindow(FALSE); }, {VK_RETURN, VK_ESCAPE}, IDCANCEL,
       {L"btn_no"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dialog dlg;
    driver_->WhenShown(L"LAYOUT:dlg_keys", [&](SHostWnd* host) {
      c.prepare(*host);
      if (c.focus) host->FindChildByName(c.focus)->SetFocus();
      for (UINT vk : c.keys) driver_->KeyPress(vk);
      // Without this a row whose keys fail to close the dialog would hang in DoModal. The code -1
      // matches no row, so the result check fails as well.
      if (!dlg.ended) {
        ADD_FAILURE() << "still open";
        dlg.EndDialog(-1);
      }
    });
    EXPECT_EQ(dlg.DoModal(nullptr), c.code);
    EXPECT_EQ(dlg.pressed, c.pressed);
  }

  // The window's Enter accelerator: from the edit it runs, from a focused
  // button it does not.
  for (const wchar_t* focus : {L"edit_name", L"btn_no"}) {
    SCOPED_TRACE(SStringW(focus).ToUtf8());
    Dialog dlg;
    Accel accel;
    const CAccelerator enter(VK_RETURN, false, false, false);
    driver_->WhenShown(L"LAYOUT:dlg_keys", [&](SHostWnd* host) {
      host->GetAcceleratorMgr()->RegisterAccelerator(enter, &accel);
      host->FindChildByName(focus)->SetFocus();
      driver_->KeyPress(VK_RETURN);
      host->GetAcceleratorMgr()->UnregisterAccelerators(&accel);
      // Code 7 marks a dialog that Enter left open. From the edit the accelerator takes the key,
      // giving 7 and one hit; from btn_no the button takes it, giving IDCANCEL and no hit.
      if (!dlg.ended) dlg.EndDialog(7);
    });
    const bool onButton = SStringW(focus) == L"btn_no";
    EXPECT_EQ(dlg.DoModal(nullptr), onButton ? IDCANCEL : 7);
    EXPECT_EQ(accel.hits, onButton ? 0 : 1);
  }
}

}  // namespace

namespace {

TEST_F(KitTest, HandlersMayDestroyTheirOwnElementOrWindow) {
  SHostWnd host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  // The inner button's handler removes its parent (and so itself).
  SWindow* inner = host.FindChildByName(L"btn_inner");
  // Returning false is the hard case: the event is to go on bubbling although its source and the
  // parent above it have just been destroyed.
  inner->subscribeEvent<EventCmd>([&](EventArgs*) {
    host.GetRoot()->DestroyChild(host.FindChildByName(L"panel"));
    return false;
  });
  driver_->Click(L"btn_inner");
  EXPECT_EQ(host.FindChildByName(L"panel"), nullptr);
  EXPECT_EQ(host.FindChildByName(L"btn_inner"), nullptr);
  // The OK button's handler closes the window it sits in.
  host.FindChildByName(L"btn_ok")->subscribeEvent<EventCmd>([&](EventArgs*) {
    // SendMessage closes the window before the handler returns, so the click has to unwind through
    // a window that is already gone. The host object itself is a local of the test and outlives
    // its window.
    host.SendMessage(WM_CLOSE);
    return false;
  });
  driver_->Click(L"btn_ok");
  EXPECT_EQ(host.m_hWnd, nullptr);
}

}  // namespace
