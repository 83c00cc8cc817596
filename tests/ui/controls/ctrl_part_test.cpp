/*
 * Drives part elements inside a host window and checks how they load layouts, pass window messages
 * to their handlers and act as a caption. A message sent to the host visits the handlers in the
 * order of m_parts, and a handler claims it by calling SetMsgHandled(TRUE) on its part. Handlers
 * log their calls as text, while the host logs chosen messages that come back unclaimed, so both
 * logs together show where a message stopped. Attach has to run before messages are sent, because
 * it links handler, part and host.
 */
#include "ui/controls/ctrl_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/controls/parts_fixture.h"
#include "ui/controls/dlg_base_wnd.h"

namespace {

using namespace SOUI;

// A host whose messages are noted when they pass its parts unconsumed.
class PartHost : public SDlgBaseWnd {
 public:
  PartHost() : SDlgBaseWnd(L"LAYOUT:part_host") {}
  std::vector<UINT> passedOn;
  BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD msgMapID = 0) override {
    // The base class runs first, because its answer tells whether a part has claimed the message.
    BOOL handled = SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, msgMapID);
    // Limited to the kinds of message the tests send; other unhandled window traffic would upset
    // the exact counts.
    if (!handled && (msg == WM_COMMAND || msg == WM_COPYDATA || msg == WM_TIMER || msg >= WM_USER))
      passedOn.push_back(msg);
    return handled;
  }
};

// Notes every call; consumes WM_COMMAND of `commandId` and the user message
// `userMsg` (answering 55), and timers only when asked.
class NotingHandler : public ISCtrlPartHandler {
 public:
  NotingHandler(UINT commandId, UINT userMsg) : commandId_(commandId), userMsg_(userMsg) {}
  void OnInit() override { calls.push_back("init"); }
  void OnCommand(UINT code, UINT id, LPARAM lParam) override {
    // Noted before the id is compared, so the log also shows calls that the handler then declines.
    calls.push_back("command " + std::to_string(code) + " " + std::to_string(id) + " " + std::to_string(lParam));
    if (id == commandId_) m_pPart->SetMsgHandled(TRUE);
  }
  LRESULT OnUserMessage(UINT msg, WPARAM wParam, LPARAM) override {
    calls.push_back("user " + std::to_string(msg - WM_USER) + " " + std::to_string(wParam));
    if (msg != userMsg_) return 0;
    m_pPart->SetMsgHandled(TRUE);
    // Any result other than 0 would do: it lets a test tell this answer from that of a message
    // nobody took.
    return 55;
  }
  // Leaves the message unclaimed whatever it returns, so copy data visits each attached part and
  // still reaches passedOn.
  int OnCopyData(WPARAM, LPARAM lParam) override {
    calls.push_back("copydata " + std::to_string(lParam));
    return 0;
  }
  void OnTimer(UINT_PTR id) override {
    calls.push_back("timer " + std::to_string(id));
    // Without the flag the base handler decides, and the table of messages below expects it to let
    // the timer pass on.
    if (takeTimers) m_pPart->SetMsgHandled(TRUE);
    else ISCtrlPartHandler::OnTimer(id);
  }
  std::vector<std::string> calls;
  bool takeTimers = false;

 private:
  UINT commandId_, userMsg_;
};

class CtrlPartTest : public PartsTest {
 protected:
  void SetUp() override {
    PartsTest::SetUp();
    ASSERT_TRUE(host_.Create(nullptr, 100, 100, 0, 0));
    host_.ShowWindow(SW_SHOW);
    caption_ = host_.FindChildByName2<SCtrlPart>(L"part_caption");
    bottom_ = host_.FindChildByName2<SCtrlPart>(L"part_bottom");
    ASSERT_NE(caption_, nullptr);
    ASSERT_NE(bottom_, nullptr);
  }
  void TearDown() override {
    host_.DestroyWindow();
    PartsTest::TearDown();
  }
  // Links the handler both ways and appends the part to the host's list. The order of these calls
  // is the order in which handlers see a message, so a test that attaches the caption first gives
  // it the first chance to claim.
  void Attach(SCtrlPart* part, ISCtrlPartHandler* handler) {
    handler->m_pHost = &host_;
    handler->m_pPart = part;
    part->SetHandler(handler);
    host_.m_parts.push_back(part);
  }
  PartHost host_;
  SCtrlPart* caption_ = nullptr;
  SCtrlPart* bottom_ = nullptr;
};

TEST_F(CtrlPartTest, ClassesAnswerForThemselvesAndTheirBases) {
  SCaptionEx* plain = host_.FindChildByName2<SCaptionEx>(L"cap_plain");
  ASSERT_NE(plain, nullptr);
  for (const wchar_t* cls : {L"part", L"captionex", L"caption", L"window"}) EXPECT_TRUE(caption_->IsClass(cls)) << cls;
  EXPECT_FALSE(plain->IsClass(L"part"));
  EXPECT_TRUE(plain->IsClass(L"caption"));
  EXPECT_EQ(caption_->GetObjectType(), Window);
  EXPECT_EQ(plain->GetObjectType(), Window);
  auto& factories = app_->GetObjectFactoryMgr();
  // The chain is checked one link at a time, and the next lookup with "CaptionEx" shows that the
  // case of a class name does not matter.
  EXPECT_EQ(factories.BaseClassOf(L"part", Window), SStringW(L"captionex"));
  EXPECT_EQ(factories.BaseClassOf(L"CaptionEx", Window), SStringW(L"caption"));
  EXPECT_EQ(factories.BaseClassOf(L"timerwnd", Window), SStringW(L"window"));
}

TEST_F(CtrlPartTest, SrcLoadsTheIncludedLayoutAndReplacesTheFirstChild) {
  EXPECT_EQ(caption_->GetSrc(), SStringW(L"LAYOUT:part_a"));
  ASSERT_EQ(caption_->GetChildrenCount(), 1);
  EXPECT_EQ(caption_->GetChild(0)->GetName(), SStringW(L"wnd_a"));
  EXPECT_NE(caption_->FindChildByName(L"btn_a"), nullptr);
  EXPECT_EQ(bottom_->GetChildrenCount(), 0);

  // The rows run in order on one element and each starts from what the row before left behind. The
  // third expects wnd_a only because the second loaded part_a, so rows cannot be reordered freely.
  struct Case {
    const wchar_t* src;
    const wchar_t* firstChild;  // null: no child
    const wchar_t* storedSrc;
  };
  const Case cases[] = {
      {L"LAYOUTGLOBAL:part_b", L"wnd_b", L"LAYOUTGLOBAL:part_b"},  // type and name
      {L"part_a", L"wnd_a", L"part_a"},                            // a name of type LAYOUT
      {L"", L"wnd_a", L"part_a"},                                  // empty: nothing changes
      {L"LAYOUT:no_such_part", nullptr, L"LAYOUT:no_such_part"},   // missing: old content gone
      {L"LAYOUT:part_b", nullptr, L"LAYOUT:part_b"},               // wrong type is missing too
  };
  for (const auto& c : cases) {
    caption_->SetAttribute(L"SRC", c.src);
    // The source is stored even when nothing could be loaded: after "LAYOUT:no_such_part" GetSrc
    // returns that text although the part has no child.
    EXPECT_EQ(caption_->GetSrc(), SStringW(c.storedSrc)) << c.src;
    if (c.firstChild) {
      ASSERT_EQ(caption_->GetChildrenCount(), 1) << c.src;
      EXPECT_EQ(caption_->GetChild(0)->GetName(), SStringW(c.firstChild)) << c.src;
    } else {
      EXPECT_EQ(caption_->GetChildrenCount(), 0) << c.src;
    }
  }
  // Other attributes still reach the kit element.
  EXPECT_EQ(caption_->SetAttribute(L"colorBkgnd", L"#FF0000"), S_OK);
  EXPECT_EQ(caption_->GetBkgndColor(), RGBA(255, 0, 0, 255));
}

TEST_F(CtrlPartTest, HostMessagesReachTheHandlersInPartOrderUntilOneConsumesThem) {
  NotingHandler top(100, WM_USER + 7), bottom(200, WM_USER + 8);
  Attach(caption_, &top);
  Attach(bottom_, &bottom);

  // Sent to the part and not to the host, so only this part's handler is initialised and the
  // bottom one stays silent.
  caption_->SSendMessage(WM_INITDIALOG);
  EXPECT_EQ(top.calls, std::vector<std::string>{"init"});
  EXPECT_TRUE(bottom.calls.empty());
  top.calls.clear();

  struct Case {
    const char* what;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<std::string> topCalls, bottomCalls;
    bool passedOn;
  };
  // For WM_COMMAND the low word of wParam is the id and the high word the code: MAKELPARAM(100, 3)
  // with lParam 9 is logged as "command 3 100 9". A plain 300 is id 300 with code 0, which neither
  // handler claims. Where the caption claims a message, the bottom's expected log is empty.
  const Case cases[] = {
      {"command the caption takes", WM_COMMAND, static_cast<WPARAM>(MAKELPARAM(100, 3)), 9, {"command 3 100 9"}, {}, false},
      {"command the bottom takes", WM_COMMAND, static_cast<WPARAM>(MAKELPARAM(200, 0)), 1, {"command 0 200 1"}, {"command 0 200 1"}, false},
      {"command nobody takes", WM_COMMAND, 300, 0, {"command 0 300 0"}, {"command 0 300 0"}, true},
      {"user message of the bottom", WM_USER + 8, 4, 0, {"user 8 4"}, {"user 8 4"}, false},
      {"user message nobody takes", WM_USER + 9, 0, 0, {"user 9 0"}, {"user 9 0"}, true},
      {"copy data", WM_COPYDATA, 0, 42, {"copydata 42"}, {"copydata 42"}, true},
      {"timers pass on by default", WM_TIMER, 31, 0, {"timer 31"}, {"timer 31"}, true},
  };
  for (const auto& c : cases) {
    // All three logs are cleared for each row, since the checks compare whole lists and counts.
    top.calls.clear();
    bottom.calls.clear();
    host_.passedOn.clear();
    host_.SendMessage(c.msg, c.wParam, c.lParam);
    EXPECT_EQ(top.calls, c.topCalls) << c.what;
    EXPECT_EQ(bottom.calls, c.bottomCalls) << c.what;
    EXPECT_EQ(host_.passedOn.size(), c.passedOn ? 1u : 0u) << c.what;
  }

  // A timer taken by the first handler stops there.
  top.takeTimers = true;
  // Setting up and sending the last row left entries in the logs, so they are emptied once more.
  top.calls.clear();
  bottom.calls.clear();
  host_.passedOn.clear();
  host_.SendMessage(WM_TIMER, 32, 0);
  EXPECT_EQ(top.calls, std::vector<std::string>{"timer 32"});
  EXPECT_TRUE(bottom.calls.empty());
  EXPECT_TRUE(host_.passedOn.empty());

  // Sent to the part itself, a user message answers the handler's result.
  BOOL handled = FALSE;
  // Here the part is addressed directly, so only the bottom handler is asked: it claims WM_USER +
  // 8 with 55 and declines WM_USER + 9, which resets handled to FALSE.
  EXPECT_EQ(bottom_->SSendMessage(WM_USER + 8, 0, 0, &handled), 55);
  EXPECT_TRUE(handled);
  EXPECT_EQ(bottom_->SSendMessage(WM_USER + 9, 0, 0, &handled), 0);
  EXPECT_FALSE(handled);
}

TEST_F(CtrlPartTest, APartWithoutHandlerIsAPlainCaption) {
  // The part joins the host's list but gets no handler, so the host must cope with a list entry
  // that has nobody to call.
  host_.m_parts.push_back(caption_);
  // Starts as TRUE so that the check proves the call wrote FALSE.
  BOOL handled = TRUE;
  caption_->SSendMessage(WM_INITDIALOG, 0, 0, &handled);
  EXPECT_FALSE(handled);
  host_.SendMessage(WM_COMMAND, 100, 0);
  host_.SendMessage(WM_USER + 7, 0, 0);
  EXPECT_EQ(host_.passedOn, (std::vector<UINT>{WM_COMMAND, WM_USER + 7}));
}

TEST_F(CtrlPartTest, DraggingACaptionMovesTheHostAndADoubleClickMaximises) {
  NotingHandler handler(0, 0);
  // Only the caption gets a handler; the other two elements have to drag the window without one.
  Attach(caption_, &handler);
  struct Case {
    const char* what;
    CPoint from;  // client coordinates on the element
    const wchar_t* name;
  };
  const Case cases[] = {
      {"a part with a handler", CPoint(20, 20), L"part_caption"},
      {"a part without one", CPoint(20, 280), L"part_bottom"},
      {"a plain captionex", CPoint(20, 120), L"cap_plain"},
  };
  for (const auto& c : cases) {
    // Each row starts from the same place. A move by (35, -20) then takes the corners (100, 100)
    // and (500, 400) to (135, 80) and (535, 380), leaving the size at 400 x 300.
    host_.MoveWindow(100, 100, 400, 300);
    ASSERT_TRUE(driver_->Drag(&host_, c.from, c.from + CPoint(35, -20))) << c.what;
    EXPECT_EQ(host_.GetWindowRect(), CRect(135, 80, 535, 380)) << c.what;
  }
  // A drag that starts on a button inside the part clicks it instead.
  host_.MoveWindow(100, 100, 400, 300);
  SWindow* button = host_.FindChildByName(L"btn_a");
  ASSERT_NE(button, nullptr);
  // Taken from the button's window rectangle, which is used here directly as a point in the host's
  // client area.
  const CPoint onButton = button->GetWindowRect().CenterPoint();
  driver_->Drag(&host_, onButton, onButton + CPoint(35, 20));
  EXPECT_EQ(host_.GetWindowRect().TopLeft(), CPoint(100, 100));

  // The first double click maximises and the second restores, each on a different kind of caption,
  // so the two steps depend on each other.
  ASSERT_TRUE(driver_->DoubleClick(host_.FindChildByName(L"cap_plain")));
  EXPECT_TRUE(host_.IsZoomed());
  ASSERT_TRUE(driver_->DoubleClick(caption_));
  EXPECT_FALSE(host_.IsZoomed());
}

}  // namespace
