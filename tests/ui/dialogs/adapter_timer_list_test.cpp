// The scheduled-task list on the offscreen back-end, fed by a real task
// manager that loads a task file from a temporary program-data folder.
#include "ui/dialogs/adapter_timer_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/timer_list_adapter.h"
#include "app/timertask_manager.h"
#include "foundation/app_paths.h"
#include "foundation/text_codec.h"
#include "platform/kit/kit_test_driver.h"
#include "platform/kit/sapplication.h"
#include "platform/kit/shostwnd.h"
#include "platform/kit/translator.h"
#include "platform/kit/ui_def.h"
#include "tests/app/fake_clock.h"
#include "tests/app/recording_stand_in.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/dialogs/ui_dialogs_fixture.h"
#include "ui/controls/sheader_ctrl_ex.h"
#include "ui/controls/smclistview_ex.h"

using namespace SOUI;
using testapp::At;
using testapp::PumpUntil;

namespace {

namespace fs = std::filesystem;

// By date: a daily task (moved on to today 08:30), one today at 10:30 and one
// tomorrow of 100 hours.
constexpr const char* kTaskFile = R"(<?xml version="1.0"?>
<content>
  <dataRec name="Concert">
    <date year="2024" month="5" day="7" hour="20" minute="30" second="15" duration="360000000" everyday="false"/>
    <outputArgument type="1" format="1" quality="320" samplerate="44100" channelNum="2"/>
  </dataRec>
  <dataRec name="早间新闻">
    <date year="2024" month="5" day="1" hour="8" minute="30" second="0" duration="5400000" everyday="true"/>
    <outputArgument type="0" format="3" quality="0.8" samplerate="48000" channelNum="1"/>
  </dataRec>
  <dataRec name="访谈">
    <date year="2024" month="5" day="6" hour="10" minute="30" second="0" duration="1800000" everyday="false"/>
    <outputArgument type="2" format="1" quality="192" samplerate="44100" channelNum="2"/>
  </dataRec>
</content>
)";

// A message box the list showed: its title, lines and button texts.
struct Tip {
  std::wstring title;
  std::vector<std::wstring> lines;
  std::wstring ok, cancel;  // empty: the button is hidden
};

class TimerListTest : public UiDialogsTest {
 protected:
  void SetUp() override {
    fs::create_directories(UnicodeToUtf8Str(GetProgramDataDir()));
    std::ofstream(UnicodeToUtf8Str(GetTimerTaskXmlPath())) << kTaskFile;
    LoadManager();

    UiDialogsTest::SetUp();
    AddResources("tests/ui/dialogs/fixtures");
    pugi::xml_document skins;
    ASSERT_TRUE(app_->LoadXmlDocument(skins, L"UIDEFGLOBAL:global_skin"));
    ASSERT_TRUE(SUiDef::getSingleton().Init(skins.child("uidef")));
    app_->GetObjectFactoryMgr().RegisterWindowClass<SHeaderCtrlEx>();
    app_->GetObjectFactoryMgr().RegisterWindowClass<SMCListViewEx>();
    OpenList();
  }
  void TearDown() override {
    host_.reset();
    if (adapter_) adapter_->Release();
    UiDialogsTest::TearDown();
    data_.SetManager(nullptr);
    m_manager.reset();
  }

  // The editor's list as the main window's child dialog would show it.
  void OpenList() {
    host_.reset();
    host_ = std::make_unique<SHostWnd>(L"LAYOUT:timer_list_host");
    ASSERT_TRUE(host_->Create(owner_->m_hWnd));
    host_->ShowWindow(SW_SHOW);
    lv_ = host_->FindChildByName2<SMCListViewEx>(L"lv_task");
    ASSERT_NE(lv_, nullptr);
    if (!adapter_) adapter_ = new SOUI::CAdpaterTimerList(&data_);
    ASSERT_TRUE(lv_->SetAdapter(adapter_));
    Paint();
  }
  // The next message box is read and closed with `button` ("btn_ok",
  // "btn_close"); `meanwhile` runs while it is open.
  void Answer(const wchar_t* button, std::function<void()> meanwhile = nullptr) {
    driver_->WhenShown(L"LAYOUT:dlg_myTip", [this, button, meanwhile](SHostWnd* dlg) {
      Tip tip;
      tip.title = dlg->FindChildByName(L"title_name")->GetWindowText().c_str();
      for (SWindow* line : dlg->FindChildByName(L"wnd_tip")->Children())
        tip.lines.push_back(line->GetWindowText().c_str());
      SWindow* ok = dlg->FindChildByName(L"btn_ok");
      SWindow* no = dlg->FindChildByName(L"btn_no");
      if (ok->IsVisible()) tip.ok = ok->GetWindowText().c_str();
      if (no->IsVisible()) tip.cancel = no->GetWindowText().c_str();
      tips.push_back(tip);
      if (meanwhile) meanwhile();
      driver_->Click(dlg->FindChildByName(button));
    });
  }
  void LoadManager() {
    data_.SetManager(nullptr);
    m_manager.reset();
    m_manager = std::make_unique<CTimertaskManager>();
    m_manager->mainWindow = ui_.hwnd;
    ASSERT_TRUE(m_manager->LoadTasks(GetTimerTaskXmlPath()));
    data_.SetManager(m_manager.get());
  }
  void InstallEnglish() {
    for (const wchar_t* type : {L"lang", L"LANGGLOBAL"})
      ASSERT_NO_FATAL_FAILURE(InstallTranslation(L"en", type, /*select=*/true));
  }
  // The scheduler starts the daily task (08:30) and the hub marks it.
  void StartDailyTask() {
    clock_.Set(At(2024, 5, 6, 8, 30, 1));
    ASSERT_TRUE(PumpUntil([&] { return ui_.Count(TIMERTASK_START) == 1; }));
    ASSERT_EQ(m_manager->GetRunningTask().name, L"早间新闻");
    m_manager->SetTaskState(m_manager->GetRunningTask().window, L"执行中...");
    data_.Refresh();
    Paint();
  }
  void Paint() {
    SAutoRefPtr<SBitmap> bmp;
    bmp.Attach(host_->Snapshot());
  }
  SStringW Cell(int row, const wchar_t* name) {
    SItemPanel* p = lv_->GetItemPanel(row);
    SWindow* w = p ? p->FindChildByName(name) : nullptr;
    return w ? w->GetWindowText() : SStringW(L"<none>");
  }
  SStringW CellTip(int row, const wchar_t* name) {
    SItemPanel* p = lv_->GetItemPanel(row);
    SWindow* w = p ? p->FindChildByName(name) : nullptr;
    return w ? w->GetToolTipText() : SStringW(L"<none>");
  }
  void ClickRemove(int row) {
    SItemPanel* p = lv_->GetItemPanel(row);
    ASSERT_NE(p, nullptr);
    SWindow* btn = p->FindChildByName(L"btn_remove");
    ASSERT_NE(btn, nullptr);
    ASSERT_TRUE(driver_->ClickAt(host_.get(), btn->GetWindowRect().CenterPoint()));
    Paint();
  }
  std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    for (int i = 0; i < m_manager->GetTaskCount(); ++i) names.push_back(m_manager->GetTaskAt(i).name);
    return names;
  }

  testsupport::IsolatedEnvironment env_;
  testapp::FakeClock clock_{At(2024, 5, 6, 7, 0)};
  testapp::RecordingStandIn ui_;
  std::unique_ptr<CTimertaskManager> m_manager;
  ::CAdpaterTimerList data_;
  std::unique_ptr<SHostWnd> host_;
  SMCListViewEx* lv_ = nullptr;
  SOUI::CAdpaterTimerList* adapter_ = nullptr;
  std::vector<Tip> tips;
};

TEST(TimerListFormat, StartAndDuration) {
  CTimerDate daily;
  daily.everyday = 1;
  daily.start = At(2024, 5, 6, 8, 30, 0);
  EXPECT_EQ(FormatTaskStartTime(daily), L"每日 08:30:00");
  CTimerDate once;
  once.start = At(987, 1, 2, 3, 4, 5);
  EXPECT_EQ(FormatTaskStartTime(once), L"0987-01-02 03:04:05");

  const struct {
    std::int64_t ms;
    const wchar_t* text;
  } durations[] = {
      {0, L"00:00:00"},         {999, L"00:00:00"},          {59999, L"00:00:59"},
      {5400000, L"01:30:00"},   {86399000, L"23:59:59"},     {86400000, L"24:00:00"},
      {360000000, L"100:00:00"}, {3600000000, L"1000:00:00"},
  };
  for (const auto& d : durations) EXPECT_EQ(FormatTaskDuration(d.ms), d.text) << d.ms;
}

TEST_F(TimerListTest, RowsShowTheTasksInDateOrder) {
  ASSERT_EQ(lv_->GetVisibleItemCount(), 3);
  EXPECT_EQ(lv_->GetHeaderHeight(), 40);
  const struct {
    const wchar_t *name, *start, *duration, *dev, *devTip;
  } rows[] = {
      {L"早间新闻", L"每日 08:30:00", L"01:30:00", L"麦克风", L"麦克风"},
      {L"访谈", L"2024-05-06 10:30:00", L"00:30:00", L" 麦克风和系统声音", L"麦克风和系统声音"},
      {L"Concert", L"2024-05-07 20:30:15", L"100:00:00", L"系统声音", L"系统声音"},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Cell(i, L"txt_name"), rows[i].name);
    EXPECT_EQ(CellTip(i, L"txt_name"), rows[i].name);
    EXPECT_EQ(Cell(i, L"txt_state"), L"等待");
    EXPECT_EQ(Cell(i, L"txt_starttime"), rows[i].start);
    EXPECT_EQ(CellTip(i, L"txt_starttime"), rows[i].start);
    EXPECT_EQ(Cell(i, L"txt_duration"), rows[i].duration);
    EXPECT_EQ(CellTip(i, L"txt_duration"), rows[i].duration);
    EXPECT_EQ(Cell(i, L"txt_dev"), rows[i].dev);
    EXPECT_EQ(CellTip(i, L"txt_dev"), rows[i].devTip);
  }
  // The column windows follow the header.
  SItemPanel* p = lv_->GetItemPanel(0);
  for (int c = 0; c < 6; ++c) {
    SStringW col;
    col.Format(L"col%d", c + 1);
    SWindow* w = p->FindChildByName(col);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetID(), 510 + c);
    EXPECT_GT(w->GetWindowRect().Width(), 0) << c;
  }

  // The recording task's state follows at the next refresh.
  StartDailyTask();
  EXPECT_EQ(Cell(0, L"txt_state"), L"执行中...");
  EXPECT_EQ(Cell(1, L"txt_state"), L"等待");
}

TEST_F(TimerListTest, TextsPassThroughTheLanguagePack) {
  InstallEnglish();
  OpenList();
  SHDITEM item;
  item.mask = SHDI_TEXT;
  ASSERT_TRUE(lv_->GetHeaderCtrl()->GetItem(0, &item));
  EXPECT_EQ(item.text, L"Task Name");
  EXPECT_EQ(Cell(0, L"txt_starttime"), L"Every day 08:30:00");
  EXPECT_EQ(Cell(0, L"txt_state"), L"Waiting");
  EXPECT_EQ(Cell(0, L"txt_dev"), L"Microphone");
  EXPECT_EQ(Cell(1, L"txt_dev"), L" All sound");  // as the editor's source radio button says it
  EXPECT_EQ(CellTip(1, L"txt_dev"), L"Microphone and\nsystem sound");
  EXPECT_EQ(Cell(2, L"txt_dev"), L"System Sound");
  // Task names stay as the user wrote them.
  EXPECT_EQ(Cell(0, L"txt_name"), L"早间新闻");
}

TEST_F(TimerListTest, RemovesAPendingTaskForGoodWhileAnotherRecords) {
  StartDailyTask();
  // Cancelled: nothing changes.
  Answer(L"btn_close");
  ClickRemove(2);
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].title, L"删除");
  EXPECT_EQ(tips[0].lines, std::vector<std::wstring>{L"是否在列表中删除该计划任务？"});
  EXPECT_EQ(tips[0].ok, L"确定");
  EXPECT_EQ(tips[0].cancel, L"取消");
  EXPECT_EQ(m_manager->GetTaskCount(), 3);

  Answer(L"btn_ok");
  ClickRemove(2);
  EXPECT_EQ(tips.size(), 2u);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"早间新闻", L"访谈"}));
  EXPECT_EQ(lv_->GetVisibleItemCount(), 2);
  EXPECT_EQ(Cell(1, L"txt_name"), L"访谈");

  // The file written at exit no longer has it (the daily task, begun, moves on a day).
  LoadManager();
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"访谈", L"早间新闻"}));
}

TEST_F(TimerListTest, TheRecordingTaskCannotBeRemoved) {
  StartDailyTask();
  Answer(L"btn_ok");
  Answer(L"btn_ok");
  ClickRemove(0);
  ASSERT_EQ(tips.size(), 2u);
  EXPECT_EQ(tips[1].title, L"提示");
  EXPECT_EQ(tips[1].lines, std::vector<std::wstring>{L"当前任务正在执行中，移除任务失败！"});
  EXPECT_EQ(tips[1].ok, L"确定");
  EXPECT_EQ(tips[1].cancel, L"");
  EXPECT_EQ(m_manager->GetTaskCount(), 3);
  EXPECT_EQ(lv_->GetVisibleItemCount(), 3);
  EXPECT_EQ(Cell(0, L"txt_state"), L"执行中...");
}

TEST_F(TimerListTest, ARemovedDailyTaskDoesNotComeBack) {
  Answer(L"btn_ok");
  ClickRemove(0);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"访谈", L"Concert"}));
  EXPECT_EQ(Cell(0, L"txt_name"), L"访谈");
  // Not stored for a later day either: the file written at exit lacks it.
  LoadManager();
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"访谈", L"Concert"}));
}

TEST_F(TimerListTest, ATaskDroppedWhileAskingIsNotConfusedWithAnother) {
  // While the question is open the main dialog drops a finished task: the
  // clicked row's position now names another task, which must stay.
  Answer(L"btn_ok", [&] { m_manager->RemoveTask(m_manager->GetTaskAt(1).window); });
  ClickRemove(1);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"早间新闻", L"Concert"}));
  EXPECT_EQ(lv_->GetVisibleItemCount(), 2);
  EXPECT_EQ(Cell(1, L"txt_name"), L"Concert");
}

TEST_F(TimerListTest, TheAdapterKeepsTheSelection) {
  auto rowPoint = [&](int row) {
    CRect rc = lv_->GetItemRect(row);
    return CPoint(rc.left + 40, (rc.top + rc.bottom) / 2);
  };
  ASSERT_TRUE(driver_->ClickAt(host_.get(), rowPoint(1)));
  EXPECT_EQ(lv_->GetSel(), 1);
  EXPECT_EQ(adapter_->GetSelection(), std::vector<int>{1});
  EXPECT_TRUE(adapter_->IsSelected(1));
  ASSERT_TRUE(driver_->ClickAt(host_.get(), rowPoint(2)));
  EXPECT_EQ(adapter_->GetSelection(), std::vector<int>{2});
  // A refresh from the hub keeps it; a drop moves nothing.
  data_.Refresh();
  Paint();
  EXPECT_EQ(adapter_->GetSelection(), std::vector<int>{2});
  EXPECT_TRUE(adapter_->MoveSelectedRows(0, {2}));
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"早间新闻", L"访谈", L"Concert"}));
  EXPECT_EQ(adapter_->GetColumnName(0), L"col1");
  EXPECT_EQ(adapter_->GetColumnName(5), L"col6");
}

TEST_F(TimerListTest, WithoutDataTheListIsEmpty) {
  auto* empty = new SOUI::CAdpaterTimerList(nullptr);
  ASSERT_TRUE(lv_->SetAdapter(empty));
  empty->Release();
  Paint();
  EXPECT_EQ(empty->GetCount(), 0);
  EXPECT_EQ(lv_->GetVisibleItemCount(), 0);
  // Unbound, the hub's notices reach no view.
  data_.Refresh();
}

}  // namespace
