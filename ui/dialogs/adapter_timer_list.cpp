#include "ui/dialogs/adapter_timer_list.h"

#include "platform/kit/sapplication.h"
#include "platform/kit/sitem_panel.h"
#include "ui/controls/dlg_base.h"
#include "ui/controls/dlg_tip_china.h"
#include "ui/controls/tr.h"

namespace SOUI {

namespace {

bool SameWindow(const CTimerDate& a, const CTimerDate& b) {
  return a.everyday == b.everyday && a.durationMs == b.durationMs && a.StartTicks() == b.StartTicks();
}

void SetCell(SItemPanel* panel, const wchar_t* name, const SStringW& text, const SStringW& tip) {
  if (SWindow* cell = panel->FindChildByName(name)) {
    cell->SetWindowText(text);
    cell->SetToolTipText(tip);
  }
}

}  // namespace

SStringW FormatTaskStartTime(const CTimerDate& window) {
  const SYSTEMTIME& t = window.start;
  SStringW text;
  if (window.everyday)
    text.Format(L"%ls %02d:%02d:%02d", Tr(L"每日").c_str(), t.wHour, t.wMinute, t.wSecond);
  else
    text.Format(L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return text;
}

SStringW FormatTaskDuration(std::int64_t durationMs) {
  const auto seconds = static_cast<std::uint64_t>(durationMs) / 1000;
  SStringW text;
  text.Format(L"%02llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
              static_cast<unsigned long long>(seconds % 3600 / 60), static_cast<unsigned long long>(seconds % 60));
  return text;
}

CAdpaterTimerList::CAdpaterTimerList(::CAdpaterTimerList* data) : m_data(data) {
  if (m_data) m_data->observers.Register(this);
}

CAdpaterTimerList::~CAdpaterTimerList() {
  if (m_data) m_data->observers.Unregister(this);
}

int CAdpaterTimerList::GetCount() { return m_data ? m_data->GetCount() : 0; }

SStringW CAdpaterTimerList::GetColumnName(int index) const {
  SStringW name;
  name.Format(L"col%d", index + 1);
  return name;
}

void CAdpaterTimerList::GetView(int position, SItemPanel* panel, pugi::xml_node tmpl) {
  if (panel->GetChildrenCount() == 0) panel->InitFromTemplate(tmpl);
  if (!m_data) return;
  const CTimertaskInfo task = m_data->GetTaskAt(position);

  // A waiting task holds the untranslated state text ("等待"), also when it
  // was read from the task file.
  const SStringW name(task.name.c_str()), state(Tr(task.state.c_str()));
  SetCell(panel, L"txt_name", name, name);
  SetCell(panel, L"txt_state", state, state);
  const SStringW start = FormatTaskStartTime(task.window);
  SetCell(panel, L"txt_starttime", start, start);
  const SStringW duration = FormatTaskDuration(task.window.durationMs);
  SetCell(panel, L"txt_duration", duration, duration);

  switch (task.args.sourceMode) {
    case SOURCE_MODE_MIC:
      SetCell(panel, L"txt_dev", Tr(L"麦克风"), Tr(L"麦克风"));
      break;
    case SOURCE_MODE_SYSTEM:
      SetCell(panel, L"txt_dev", Tr(L"系统声音"), Tr(L"系统声音"));
      break;
    case SOURCE_MODE_BOTH:
      // Two keys: a one-line text for the narrow cell, one with a line break for the tip.
      SetCell(panel, L"txt_dev", Tr(L" 麦克风和系统声音"), Tr(L"麦克风和系统声音"));
      break;
    default:
      break;
  }

  if (SWindow* remove = panel->FindChildByName(L"btn_remove")) {
    remove->SetUserData(static_cast<ULONG_PTR>(position));
    // A recycled panel already has this subscription; the kit keeps one.
    remove->subscribeEvent<EventCmd>(Subscriber(&CAdpaterTimerList::OnRemoveClick, this));
  }
}

bool CAdpaterTimerList::OnRemoveClick(EventArgs* e) {
  auto* button = static_cast<SWindow*>(e->Sender());
  if (!button || !m_data) return false;
  const int position = static_cast<int>(button->GetUserData());
  // The row's panel may be rebuilt while the question is open: keep what is
  // needed of it now.
  const HWND host = button->GetHostHwnd();
  if (position < 0 || position >= m_data->GetCount()) return false;
  const CTimerDate chosen = m_data->GetTaskAt(position).window;

  {
    SMyDlgTipChina ask(Tr(L"删除"), Tr(L"确定"), Tr(L"取消"));
    ask.AddTipText(Tr(L"是否在列表中删除该计划任务？"));
    if (ask.DoModal() != ID_DLG_OK) return false;
  }

  // Meanwhile a finished scheduled task may have left the list: remove only
  // the task that was asked about, and only where it still stands.
  if (position >= m_data->GetCount() || !SameWindow(m_data->GetTaskAt(position).window, chosen)) {
    m_data->Refresh();
    return false;
  }
  if (m_data->IsBlockedByRunningTask(position)) {
    SMyDlgTipChina refusal(Tr(L"提示"), Tr(L"确定"), SStringW());
    refusal.AddTipText(Tr(L"当前任务正在执行中，移除任务失败！"));
    refusal.DoModal(host);
    return false;
  }
  if (!m_data->RemoveAt(position)) m_data->Refresh();
  return false;
}

}  // namespace SOUI
