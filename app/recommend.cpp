/*
 * Connects an optional advertising module to the program. The module is started only when both of
 * its entry points are found, and released on destruction. Its notifications store or drop a text
 * by id, and a stored text is also run as a script in the linked dialog on the UI thread. One
 * mutex guards the texts and the dialog link.
 */
#include "app/recommend.h"

#include <algorithm>
#include <thread>

#include "platform/os/window_messages.h"

int CbllRecommend::PoolSizeFor(unsigned hardwareThreads) {
  // 8 threads give 4 workers; 1, or 0 when the count is unknown, gives 1.
  return std::max(1, hardwareThreads > 1 ? static_cast<int>(hardwareThreads / 2) : 1);
}

CbllRecommend::CbllRecommend() : m_uiTask(std::make_unique<CMgrMainThreadTask>()) {
  m_pool.SetMaxWorkers(PoolSizeFor(std::thread::hardware_concurrency()));
  if (const AdvertiseModuleEntryPoints* module = FindAdvertiseModule();
      module && module->getBLLAdvertiseMgrDLL2 && module->releaseBLLAdvertiseMgrDLL2) {
    m_entry = *module;
    m_entry.getBLLAdvertiseMgrDLL2();
    m_loaded = true;
  }
}

CbllRecommend::~CbllRecommend() {
  {
    std::lock_guard lock(m_mutex);
    m_linkedDialog.reset();
  }
  // The pool and the UI task object go before the module is released.
  m_pool.StopAll();
  m_uiTask.reset();
  if (m_loaded) m_entry.releaseBLLAdvertiseMgrDLL2();
}

void CbllRecommend::LinkDialog(std::shared_ptr<IWebViewScript> dialog, HWND window) {
  std::lock_guard lock(m_mutex);
  m_linkedDialog = std::move(dialog);
  m_linkedWindow = window;
}

void CbllRecommend::CloseLinkedDialog() {
  HWND window = nullptr;
  {
    std::lock_guard lock(m_mutex);
    window = m_linkedDialog ? m_linkedWindow : nullptr;
  }
  // Sent without the mutex held: SendMessage waits for the window's thread, whose handler may need
  // that mutex.
  if (window && IsWindow(window)) SendMessage(window, WM_CLOSE, 0, 0);
}

std::map<int, std::wstring> CbllRecommend::Texts() {
  std::lock_guard lock(m_mutex);
  return m_texts;
}

bool CbllRecommend::SetText(int id, const std::wstring& text, bool store) {
  std::lock_guard lock(m_mutex);
  if (store) {
    m_texts[id] = text;
  } else {
    m_texts.erase(id);
  }
  return true;
}

int CbllRecommend::OnAdvNotify(int type, int id, wchar_t* text) {
  if (type == 1) {
    if (text) {
      // Copied because `text` is freed below, while a queued call may run later. The weak pointer
      // lets the dialog close in the meantime.
      const std::wstring script = text;
      SetText(id, script, true);
      std::weak_ptr<IWebViewScript> dialog;
      {
        std::lock_guard lock(m_mutex);
        dialog = m_linkedDialog;
      }
      if (!dialog.expired()) {
        auto run = [dialog, script](int, int, int) {
          if (auto view = dialog.lock()) view->RunScript(script);
          return 0;
        };
        if (IsUiThread()) {
          run(0, 0, 0);
        } else {
          m_uiTask->QueueCall(run);
        }
      }
    }
  } else if (type == 2) {
    SetText(id, L"", false);
  }
  FreeAdvertiseText(text);
  return 0;
}
