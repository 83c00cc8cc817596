/*
 * Checks how the manager of modal windows keeps its stack and switches owner windows off and on.
 * Two tests run nested modal loops with RecallDialog, which pushes and pops itself; the others
 * push FakeRecall objects around plain window handles to control each state directly. Push
 * disables the registered owners. Pop takes off the given entry and the newer ones above it,
 * recalling those whose windows still exist, and the owners are enabled once the stack is empty.
 */
#include "ui/controls/mgr_dlg_recall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/win_api.h"
#include "tests/ui/controls/ui_fixture.h"

namespace {

constexpr INT_PTR kEndOk = 1;

using SOUI::SHostDialog;
using SOUI::SHostWnd;

// A modal dialog that takes part in the manager the way the program's dialog
// base does: pushed for its loop, popped when it ends, recalled with 100.
class RecallDialog : public SHostDialog, public IDlgRecall {
 public:
  // The owner is the window whose enabled state Recall logs. It need not be the parent given to
  // DoModal: B runs with A as its parent but logs the main window.
  RecallDialog(std::string name, std::vector<std::string>* log, HWND owner)
      : SHostDialog(L"LAYOUT:dlg_recall"), m_name(std::move(name)), m_log(log), owner_(owner) {}
  INT_PTR DoModal(HWND parent) override {
    // Pushed before the loop starts, because DoModal does not return until the dialog has ended.
    CMgrDlgRecall::GetInstance()->Push(this);
    return SHostDialog::DoModal(parent);
  }
  void EndDialog(INT_PTR code) override {
    // Pop comes first, so newer dialogs are recalled and the owners enabled before this dialog's
    // own loop is told to end.
    CMgrDlgRecall::GetInstance()->Pop(this);
    SHostDialog::EndDialog(code);
  }
  int Recall() override {
    // Logged before EndDialog, whose Pop could change the owner's state.
    m_log->push_back(m_name + (SOUI::IsWindowEnabled(owner_) ? " owner enabled" : " owner disabled"));
    // This calls Pop again while the Pop of an older dialog is still running: ending A recalls C,
    // and C pops itself inside that call. The manager has to bear such nesting.
    EndDialog(ID_DLG_RECALLED);
    return ID_DLG_RECALLED;
  }
  HWND GetHwnd() override { return m_hWnd; }

 private:
  std::string m_name;
  // Shared by the dialogs of one test, so its entries show the order of recalls across them. The
  // test owns it, and it must outlive the dialogs.
  std::vector<std::string>* m_log;
  HWND owner_;
};

// A modal window reduced to its handle (null for a shell file chooser).
struct FakeRecall : IDlgRecall {
  explicit FakeRecall(HWND h) : hwnd(h) {}
  int Recall() override {
    // Unlike RecallDialog, this does not pop itself, so the manager has to take a recalled entry
    // off the stack on its own.
    ++recalls;
    return ID_DLG_RECALLED;
  }
  HWND GetHwnd() override { return hwnd; }
  HWND hwnd;
  int recalls = 0;
};

class ModalManagerTest : public UiControlsTest {
 protected:
  void SetUp() override {
    UiControlsTest::SetUp();
    ASSERT_TRUE(main_.Create(nullptr));
    main_.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // The manager lives for the process: every test leaves its stack empty.
    EXPECT_TRUE(Mgr()->ModalWindows().empty());
    main_.DestroyWindow();
    UiControlsTest::TearDown();
  }
  static CMgrDlgRecall* Mgr() { return CMgrDlgRecall::GetInstance(); }
  SHostWnd main_{L"LAYOUT:wnd_owner"};
};

TEST_F(ModalManagerTest, EndingTheOldestRecallsNewerDialogsNewestFirstThenEnablesOwners) {
  Mgr()->AddOwner(main_.m_hWnd);
  std::vector<std::string> log;
  RecallDialog a("A", &log, main_.m_hWnd), b("B", &log, main_.m_hWnd), c("C", &log, main_.m_hWnd);
  INT_PTR codeB = 0, codeC = 0;
  bool ownerEnabledRightAfter = false;
  bool ownerDisabledWhileOpen = false;
  // Handlers are set before each DoModal because that call blocks. Each one runs inside the loop
  // of the dialog just shown and opens the next, so three loops are nested by the time C is up.
  driver_->WhenShown(L"LAYOUT:dlg_recall", [&](SHostWnd*) {  // A is up
    driver_->WhenShown(L"LAYOUT:dlg_recall", [&](SHostWnd*) {  // B is up
      driver_->WhenShown(L"LAYOUT:dlg_recall", [&](SHostWnd*) {  // C is up
        ownerDisabledWhileOpen = !main_.IsWindowEnabled() && Mgr()->ModalWindows().size() == 3;
        a.EndDialog(kEndOk);
        // Read before any of the three loops has returned, which shows that the owner is enabled
        // by EndDialog itself and not by the loops unwinding.
        ownerEnabledRightAfter = main_.IsWindowEnabled();
      });
      codeC = c.DoModal(b.m_hWnd);
    });
    codeB = b.DoModal(a.m_hWnd);
  });
  INT_PTR codeA = a.DoModal(main_.m_hWnd);

  EXPECT_TRUE(ownerDisabledWhileOpen);
  // A is missing from the log because it ended by its own call; both recalled dialogs still found
  // the owner disabled.
  EXPECT_EQ(log, (std::vector<std::string>{"C owner disabled", "B owner disabled"}));
  EXPECT_TRUE(ownerEnabledRightAfter);
  EXPECT_EQ(codeA, kEndOk);
  EXPECT_EQ(codeB, ID_DLG_RECALLED);
  EXPECT_EQ(codeC, ID_DLG_RECALLED);
  EXPECT_TRUE(main_.IsWindowEnabled());
}

TEST_F(ModalManagerTest, EndingTheNewestLeavesOlderDialogsOpenAndOwnersDisabled) {
  Mgr()->AddOwner(main_.m_hWnd);
  std::vector<std::string> log;
  RecallDialog a("A", &log, main_.m_hWnd), b("B", &log, main_.m_hWnd);
  bool ownerDisabledAfterB = false;
  bool onlyAOpenAfterB = false;
  INT_PTR codeB = 0;
  driver_->WhenShown(L"LAYOUT:dlg_recall", [&](SHostWnd*) {
    driver_->WhenShown(L"LAYOUT:dlg_recall", [&](SHostWnd*) { b.EndDialog(8); });
    codeB = b.DoModal(a.m_hWnd);
    // B's loop has returned while A's still runs, so this is the state with just the older dialog
    // open.
    ownerDisabledAfterB = !main_.IsWindowEnabled();
    onlyAOpenAfterB = Mgr()->ModalWindows() == std::vector<IDlgRecall*>{&a};
    a.EndDialog(1);
  });
  EXPECT_EQ(a.DoModal(main_.m_hWnd), 1);
  EXPECT_EQ(codeB, 8);
  // B was the newest entry, so its Pop had nothing above it to recall.
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(ownerDisabledAfterB);
  EXPECT_TRUE(onlyAOpenAfterB);
  EXPECT_TRUE(main_.IsWindowEnabled());
}

TEST_F(ModalManagerTest, TopVisibleWindowSkipsHiddenMinimisedAndHandlelessWindows) {
  Mgr()->AddOwner(main_.m_hWnd);
  SHostWnd older(L"LAYOUT:dlg_recall"), newer(L"LAYOUT:dlg_recall");
  ASSERT_TRUE(older.Create(main_.m_hWnd));
  ASSERT_TRUE(newer.Create(main_.m_hWnd));
  HWND desktop = SOUI::GetDesktopWindow();
  enum Stack { kNone, kOlder, kBoth, kChooserOnTop, kChooserOnly };
  struct Case {
    const char* what;
    Stack stack;
    int mainCmd, olderCmd, newerCmd;
    HWND expected;
  };
  const Case cases[] = {
      {"no dialog, main shown", kNone, SW_SHOW, SW_HIDE, SW_HIDE, main_.m_hWnd},
      {"no dialog, main minimised", kNone, SW_MINIMIZE, SW_HIDE, SW_HIDE, desktop},
      {"no dialog, main hidden", kNone, SW_HIDE, SW_HIDE, SW_HIDE, desktop},
      {"a dialog over main", kOlder, SW_SHOW, SW_SHOW, SW_HIDE, older.m_hWnd},
      {"the newest of two", kBoth, SW_SHOW, SW_SHOW, SW_SHOW, newer.m_hWnd},
      {"newest minimised", kBoth, SW_SHOW, SW_SHOW, SW_MINIMIZE, older.m_hWnd},
      {"both dialogs hidden", kBoth, SW_SHOW, SW_HIDE, SW_HIDE, main_.m_hWnd},
      {"file chooser on top", kChooserOnTop, SW_SHOW, SW_SHOW, SW_HIDE, older.m_hWnd},
      {"only a file chooser", kChooserOnly, SW_MINIMIZE, SW_HIDE, SW_HIDE, desktop},
  };
  FakeRecall olderRec(older.m_hWnd), newerRec(newer.m_hWnd), chooser(nullptr);
  for (const auto& c : cases) {
    std::vector<IDlgRecall*> pushed;
    // Pushed oldest first, as the order of pushing is the order of age; the chooser goes last to
    // be on top.
    if (c.stack == kOlder || c.stack == kBoth || c.stack == kChooserOnTop) pushed.push_back(&olderRec);
    if (c.stack == kBoth) pushed.push_back(&newerRec);
    if (c.stack == kChooserOnTop || c.stack == kChooserOnly) pushed.push_back(&chooser);
    for (auto* p : pushed) EXPECT_EQ(Mgr()->Push(p), 101);
    // Restoring first clears a hidden or minimised state left by the case before, so the command
    // that follows starts from a shown window.
    main_.ShowWindow(SW_RESTORE);
    main_.ShowWindow(c.mainCmd);
    older.ShowWindow(SW_RESTORE);
    older.ShowWindow(c.olderCmd);
    newer.ShowWindow(SW_RESTORE);
    newer.ShowWindow(c.newerCmd);
    // The newest dialog is asked first, then older ones, then the owners, and the desktop is the
    // last resort. With the newest minimised the older dialog is named; with both hidden it is the
    // main window.
    EXPECT_EQ(Mgr()->GetTopVisibleWindow(), c.expected) << c.what;
    if (!pushed.empty()) {
      // Popping the oldest entry takes the newer ones with it, so one call empties the stack for
      // the next case.
      EXPECT_EQ(Mgr()->Pop(pushed.front()), 100);
    }
  }
  older.DestroyWindow();
  newer.DestroyWindow();
}

TEST_F(ModalManagerTest, OwnersAreRegisteredOnceAndDisabledAtOnceWhileADialogIsOpen) {
  SHostWnd second(L"LAYOUT:wnd_owner");
  ASSERT_TRUE(second.Create(nullptr));
  second.ShowWindow(SW_SHOW);
  Mgr()->AddOwner(main_.m_hWnd);
  Mgr()->AddOwner(second.m_hWnd);
  Mgr()->AddOwner(main_.m_hWnd);  // already registered: stays the older one
  // The owner registered last wins. Had the repeated AddOwner moved the main window to the end, it
  // would be named here instead.
  EXPECT_EQ(Mgr()->GetTopVisibleWindow(), second.m_hWnd);

  SHostWnd dlgWnd(L"LAYOUT:dlg_recall");
  ASSERT_TRUE(dlgWnd.Create(main_.m_hWnd));
  FakeRecall dlg(dlgWnd.m_hWnd);
  Mgr()->Push(&dlg);
  EXPECT_FALSE(main_.IsWindowEnabled());
  EXPECT_FALSE(second.IsWindowEnabled());
  SHostWnd late(L"LAYOUT:wnd_owner");
  ASSERT_TRUE(late.Create(nullptr));
  // The owners were disabled when the dialog was pushed, so one that registers afterwards has to
  // be disabled by AddOwner itself.
  Mgr()->AddOwner(late.m_hWnd);
  EXPECT_FALSE(late.IsWindowEnabled());

  Mgr()->Pop(&dlg);
  EXPECT_TRUE(main_.IsWindowEnabled());
  EXPECT_TRUE(second.IsWindowEnabled());
  EXPECT_TRUE(late.IsWindowEnabled());
  // The entry given to Pop is not recalled itself.
  EXPECT_EQ(dlg.recalls, 0);
  late.DestroyWindow();
  dlgWnd.DestroyWindow();
  second.DestroyWindow();
}

TEST_F(ModalManagerTest, PopIgnoresStrangersAndSkipsRecallingDestroyedWindows) {
  Mgr()->AddOwner(main_.m_hWnd);
  SHostWnd baseWnd(L"LAYOUT:dlg_recall"), liveWnd(L"LAYOUT:dlg_recall"), goneWnd(L"LAYOUT:dlg_recall");
  ASSERT_TRUE(baseWnd.Create(main_.m_hWnd));
  ASSERT_TRUE(liveWnd.Create(main_.m_hWnd));
  ASSERT_TRUE(goneWnd.Create(main_.m_hWnd));
  // The stranger carries the same handle as base but is another object, so Pop has to compare
  // entries and not handles.
  FakeRecall base(baseWnd.m_hWnd), live(liveWnd.m_hWnd), gone(goneWnd.m_hWnd), stranger(baseWnd.m_hWnd);
  EXPECT_EQ(Mgr()->Push(nullptr), 101);
  EXPECT_TRUE(Mgr()->ModalWindows().empty());
  Mgr()->Push(&base);
  Mgr()->Push(&live);
  Mgr()->Push(&gone);
  // Its entry stays on the stack, above live. The Pop of base must drop it without a recall and
  // still go on to recall live.
  goneWnd.DestroyWindow();

  EXPECT_EQ(Mgr()->Pop(nullptr), 100);
  EXPECT_EQ(Mgr()->Pop(&stranger), 100);
  EXPECT_EQ(Mgr()->ModalWindows().size(), 3u);
  EXPECT_FALSE(main_.IsWindowEnabled());

  EXPECT_EQ(Mgr()->Pop(&base), 100);
  EXPECT_EQ(live.recalls, 1);
  EXPECT_EQ(gone.recalls, 0);
  EXPECT_EQ(base.recalls, 0);
  EXPECT_TRUE(Mgr()->ModalWindows().empty());
  EXPECT_TRUE(main_.IsWindowEnabled());
  EXPECT_EQ(Mgr()->Pop(&base), 100);  // an empty stack
  liveWnd.DestroyWindow();
  baseWnd.DestroyWindow();
}

}  // namespace
