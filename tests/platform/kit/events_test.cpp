#include <atomic>
#include <chrono>
#include <thread>

#include "kit_fixture.h"

using namespace SOUI;

namespace {

// A host that records the events reaching its hook.
class RecordingHost : public SHostWnd {
 public:
  using SHostWnd::SHostWnd;
  BOOL OnEvent(EventArgs* evt) override {
    seen.push_back({evt->GetID(), evt->nameFrom});
    return TRUE;
  }
  std::vector<std::pair<int, SStringW>> seen;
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
  EXPECT_FALSE(panel->subscribeEvent<EventCmd>(Subscriber(&Handler::OnCmd, &handler)));
  driver_->Click(L"btn_inner");
  EXPECT_EQ(handler.calls, 1);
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
  EXPECT_EQ(ticker->ticks, 4);
  EXPECT_EQ(got, 4);
  // A destroyed element's timer stops with it.
  panel->DestroyChild(ticker);
  driver_->AdvanceTime(1000);
  EXPECT_EQ(got, 4);
}

TEST_F(KitTest, ModalDialogServesCrossThreadSendAndReturnsEndCode) {
  SHostWnd main(L"LAYOUT:events_test");
  ASSERT_TRUE(main.Create(nullptr));
  main.ShowWindow(SW_SHOW);

  class Dialog : public SHostDialog {
   public:
    Dialog() : SHostDialog(L"LAYOUT:dlg_modal") {}
    BOOL ProcessWindowMessage(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
      if (msg == WM_USER + 5) {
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
    worker = std::thread([&, h] { sent = SendMessageTry(h, WM_USER + 5, 0, 0, &answered); });
  });
  driver_->Post([&] {
    Dialog dlg;
    code = dlg.DoModal(main.m_hWnd);
    app_->Quit(0);
  });
  app_->Run(main.m_hWnd);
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
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread worker([&] {
    LRESULT r;
    ok = SendMessageTry(host.m_hWnd, WM_USER + 9, 0, 0, &r);
    done = true;
  });
  for (int i = 0; i < 10000 && !done; ++i) {
    driver_->Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_TRUE(ok);
}

}  // namespace

namespace {

TEST_F(KitTest, HandlersMayDestroyTheirOwnElementOrWindow) {
  SHostWnd host(L"LAYOUT:events_test");
  ASSERT_TRUE(host.Create(nullptr));
  host.ShowWindow(SW_SHOW);
  // The inner button's handler removes its parent (and so itself).
  SWindow* inner = host.FindChildByName(L"btn_inner");
  inner->subscribeEvent<EventCmd>([&](EventArgs*) {
    host.GetRoot()->DestroyChild(host.FindChildByName(L"panel"));
    return false;
  });
  driver_->Click(L"btn_inner");
  EXPECT_EQ(host.FindChildByName(L"panel"), nullptr);
  EXPECT_EQ(host.FindChildByName(L"btn_inner"), nullptr);
  // The OK button's handler closes the window it sits in.
  host.FindChildByName(L"btn_ok")->subscribeEvent<EventCmd>([&](EventArgs*) {
    host.SendMessage(WM_CLOSE);
    return false;
  });
  driver_->Click(L"btn_ok");
  EXPECT_EQ(host.m_hWnd, nullptr);
}

}  // namespace
