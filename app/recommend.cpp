#include "app/recommend.h"

#include <algorithm>
#include <thread>

#include "platform/os/window_messages.h"

int CbllRecommend::PoolSizeFor(unsigned hardwareThreads) {
  return std::max(1, hardwareThreads > 1 ? static_cast<int>(hardwareThreads / 2) : 1);
}

CbllRecommend::CbllRecommend() : uiTask_(std::make_unique<CMgrMainThreadTask>()) {
  pool_.SetMaxWorkers(PoolSizeFor(std::thread::hardware_concurrency()));
  if (const AdvertiseModuleEntryPoints* module = FindAdvertiseModule();
      module && module->getBLLAdvertiseMgrDLL2 && module->releaseBLLAdvertiseMgrDLL2) {
    entry_ = *module;
    entry_.getBLLAdvertiseMgrDLL2();
    loaded_ = true;
  }
}

CbllRecommend::~CbllRecommend() {
  {
    std::lock_guard lock(mutex_);
    linkedDialog_.reset();
  }
  pool_.StopAll();
  uiTask_.reset();
  if (loaded_) entry_.releaseBLLAdvertiseMgrDLL2();
}

void CbllRecommend::LinkDialog(std::shared_ptr<IWebViewScript> dialog, HWND window) {
  std::lock_guard lock(mutex_);
  linkedDialog_ = std::move(dialog);
  linkedWindow_ = window;
}

void CbllRecommend::CloseLinkedDialog() {
  HWND window = nullptr;
  {
    std::lock_guard lock(mutex_);
    window = linkedDialog_ ? linkedWindow_ : nullptr;
  }
  if (window && IsWindow(window)) SendMessage(window, WM_CLOSE, 0, 0);
}

std::map<int, std::wstring> CbllRecommend::Texts() {
  std::lock_guard lock(mutex_);
  return texts_;
}

bool CbllRecommend::SetText(int id, const std::wstring& text, bool store) {
  std::lock_guard lock(mutex_);
  if (store) {
    texts_[id] = text;
  } else {
    texts_.erase(id);
  }
  return true;
}

int CbllRecommend::OnAdvNotify(int type, int id, wchar_t* text) {
  if (type == 1) {
    if (text) {
      const std::wstring script = text;
      SetText(id, script, true);
      std::weak_ptr<IWebViewScript> dialog;
      {
        std::lock_guard lock(mutex_);
        dialog = linkedDialog_;
      }
      if (!dialog.expired()) {
        auto run = [dialog, script](int, int, int) {
          if (auto view = dialog.lock()) view->RunScript(script);
          return 0;
        };
        if (IsUiThread()) {
          run(0, 0, 0);
        } else {
          uiTask_->QueueCall(run);
        }
      }
    }
  } else if (type == 2) {
    SetText(id, L"", false);
  }
  FreeAdvertiseText(text);
  return 0;
}
