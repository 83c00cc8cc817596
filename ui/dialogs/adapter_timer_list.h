#pragma once
// The scheduled-task list of the task editor ("lv_task", layout
// "LAYOUT:timer_task_list"): one row per task of the task manager with its
// name, state, start, duration and recorded sources, and a button that
// removes a task that is not running. Rows are read on demand from the hub's
// list data (::CAdpaterTimerList); its change notices (a task added, started,
// finished or dropped) refresh every bound view. The selection is the base's.
#include <cstdint>
#include <vector>

#include "app/timer_list_adapter.h"
#include "platform/kit/event_args.h"
#include "ui/controls/mc_adapter_base_ex.h"

namespace SOUI {

// "每日 08:30:00" (the first word translated) for a daily task,
// "2024-05-07 20:30:15" for a one-off one.
SStringW FormatTaskStartTime(const CTimerDate& window);
// "hh:mm:ss" of whole seconds; the hours may take more than two digits.
SStringW FormatTaskDuration(std::int64_t durationMs);

class CAdpaterTimerList : public SMcAdapterBaseEx, private IDataSetObserver {
 public:
  // `data` (the hub's, not owned) must outlive the adapter; null: no rows.
  explicit CAdpaterTimerList(::CAdpaterTimerList* data);
  ~CAdpaterTimerList() override;
  CAdpaterTimerList(const CAdpaterTimerList&) = delete;
  CAdpaterTimerList& operator=(const CAdpaterTimerList&) = delete;

  int GetCount() override;
  void GetView(int position, SItemPanel* panel, pugi::xml_node tmpl) override;
  // "col1" for column 0: the column windows of the row template.
  SStringW GetColumnName(int index) const override;
  // Rows keep their order (by start time); a drop only repaints.
  bool MoveSelectedRows(int, const std::vector<int>&) override { return true; }

  // A row's remove button: asks, then deletes the task for good unless the
  // running task blocks it. Never marks the event as handled.
  bool OnRemoveClick(EventArgs* e);

 private:
  void OnDataSetChanged() override { notifyDataSetChanged(); }

  ::CAdpaterTimerList* m_data;
};

}  // namespace SOUI
