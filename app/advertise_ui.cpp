/*
 * Links the program and the advertising module in both directions. Load looks up the module's
 * entry points, and GetManager then calls one of them. Status text travels to the host window as a
 * script call in a WM_COPYDATA record; page clicks return through the function BindWebView
 * registers.
 */
#include "app/advertise_ui.h"

#include <algorithm>
#include <iterator>

#include "app/translator.h"
#include "foundation/text_format.h"
#include "platform/os/debug_output.h"
#include "platform/os/window_messages.h"

CBLLAdvertiseMgrLoader::~CBLLAdvertiseMgrLoader() {
  if (m_loaded && m_entry.releaseBLLAdvertiseMgrDLL) m_entry.releaseBLLAdvertiseMgrDLL();
  m_loaded = false;
}

bool CBLLAdvertiseMgrLoader::Load() {
  if (m_loaded) return true;
  const AdvertiseModuleEntryPoints* module = FindAdvertiseModule();
  if (!module) {
    OutputDebugStringW((TrText(L"error:can't load adv,please reinstall") + L" (advertising stays off)\n").c_str());
    return false;
  }
  if (!module->getBLLAdvertiseMgrDLL || !module->getBLLAdvertiseMgrDLL2 || !module->releaseBLLAdvertiseMgrDLL ||
      !module->releaseBLLAdvertiseMgrDLL2) {
    OutputDebugStringW((TrText(L"error:can't get adv function,,please reinstall") + L" (advertising stays off)\n").c_str());
    return false;
  }
  // Copied only after all four pointers tested non-null, so m_loaded lets GetManager and the
  // destructor call through m_entry unchecked.
  m_entry = *module;
  m_loaded = true;
  return true;
}

IAdvertiseMgr* CBLLAdvertiseMgrLoader::GetManager() const {
  return m_loaded ? m_entry.getBLLAdvertiseMgrDLL() : nullptr;
}

void CBLLAdvertiseUI::OnAdStatus(const wchar_t* status) {
  const std::wstring script = L"adStatus(" + JsStringLiteral(status ? status : L"") + L")";
  CCopyDataCmd cmd;
  // Text holds 260 characters and starts zeroed, so 259 is the longest script that keeps its
  // terminator; adStatus() itself takes 10.
  if (script.size() >= std::size(cmd.text)) {
    OutputDebugStringW(L"advertising: the status script is too long for its record and is not sent\n");
    return;
  }
  cmd.cmd = ID_COPYDATA_AD_STATUS;
  std::copy(script.begin(), script.end(), cmd.text);
  COPYDATASTRUCT data;
  data.dwData = 0;
  data.cbData = sizeof cmd;
  data.lpData = &cmd;
  // SendMessage returns after the window has handled the message, so the record can live on this
  // stack.
  if (hostWindow) SendMessage(hostWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

bool CBLLAdvertiseUI::BindWebView() {
  if (!webView) return false;
  // The lambda captures this, so the bridge must outlive the binding.
  return webView->BindFunction(L"adClick", [this](IJsCallContext& call) { OnAdClick(call); }, 1);
}

void CBLLAdvertiseUI::OnAdClick(IJsCallContext& call) {
  if (host) host->OnAdClick(this);
  const std::wstring a0 = call.ArgText(0);
  const std::wstring a1 = call.ArgText(1);
  const std::wstring a2 = call.ArgText(2);
  if (!a0.empty() && manager) manager->OnClick(a0.c_str(), a1.c_str(), a2.c_str());
}
