#pragma once
// Recommendation texts from the advertising module, kept by id and run as
// scripts in a linked recommendation dialog. The module may call from its
// own threads: the texts are locked, and scripts run on the UI thread.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/web_view_script.h"
#include "foundation/main_thread_call.h"
#include "foundation/task_pool.h"
#include "platform/os/win_types.h"
#include "platform/vendor/advertise_module.h"

class CbllRecommend : public IRecommendReceiver {
 public:
  CbllRecommend();
  virtual ~CbllRecommend();
  CbllRecommend(const CbllRecommend&) = delete;
  CbllRecommend& operator=(const CbllRecommend&) = delete;

  // type 1: stores the text (when given) and runs it in the linked dialog;
  // type 2: forgets the id; others: nothing. Frees the text. Returns 0.
  int OnAdvNotify(int type, int id, wchar_t* text) override;
  // store: texts[id] = text; else the id's entry is erased. Always true.
  bool SetText(int id, const std::wstring& text, bool store);

  // The recommendation dialog whose web view runs the texts, and its window
  // (may be null), which CloseLinkedDialog closes.
  void LinkDialog(std::shared_ptr<IWebViewScript> dialog, HWND window = nullptr);
  // At exit: sends WM_CLOSE to the linked dialog's window while it is open.
  void CloseLinkedDialog();
  std::map<int, std::wstring> Texts();
  CTaskPool& Pool() { return m_pool; }

  // Half the hardware threads when there are more than one, else 1; never 0.
  static int PoolSizeFor(unsigned hardwareThreads);

 private:
  std::mutex m_mutex;
  std::map<int, std::wstring> m_texts;
  std::shared_ptr<IWebViewScript> m_linkedDialog;
  HWND m_linkedWindow = nullptr;
  CTaskPool m_pool;
  std::unique_ptr<CMgrMainThreadTask> m_uiTask;
  bool m_loaded = false;
  AdvertiseModuleEntryPoints m_entry;
};
