#include "ui/controls/ctrl_icon_ex.h"

#include <cmath>

#include "platform/kit/kit_icon.h"

namespace SOUI {

namespace {
// The icon resource at size x size (0: the picture's own size).
SBitmap* LoadIconAt(const SStringW& name, int size) {
  if (name.IsEmpty() || size < 0) return nullptr;
  return LoadIconBitmap(name, size);
}
}  // namespace

int SCtrlIConEx::ScaledSize(int baseSize, int scale) {
  return static_cast<int>(std::floor(scale * static_cast<double>(baseSize) / 100.0 + 0.5));
}

HRESULT SCtrlIConEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  if (name.CompareNoCase(L"src") == 0) {
    SetIcon(nullptr);
    return SIconWnd::SetAttribute(name, value, loading);
  }
  if (name.CompareNoCase(L"src2") == 0) {
    HRESULT hr = OnAttrSrc2(value);
    AfterSetAttribute(loading, hr);
    return hr;
  }
  return SIconWnd::SetAttribute(name, value, loading);
}

HRESULT SCtrlIConEx::OnAttrSrc2(const SStringW& value) {
  SetIcon(nullptr);
  const int colon = value.Find(L':');
  m_iconName = colon < 0 ? value : value.Left(colon);
  const int scale = GetScale();
  SAutoRefPtr<SBitmap> bmp;
  if (colon >= 0) {
    m_baseSize = static_cast<int>(std::wcstol(value.Mid(colon + 1).c_str(), nullptr, 10));
    bmp.Attach(LoadIconAt(m_iconName, ScaledSize(m_baseSize, scale)));
  } else {
    // No size given: the picture's own size, and half of what that makes the
    // control at 100 % becomes the base for later scales.
    bmp.Attach(LoadIconAt(m_iconName, 0));
    SetIcon(bmp);
    m_baseSize = static_cast<int>(GetDesiredSize(-1, -1).cx * 100 / scale * 0.5);
  }
  if (!bmp) return E_INVALIDARG;
  SetIcon(bmp);
  return S_OK;
}

void SCtrlIConEx::OnScaleChanged(int scale) {
  // An icon from "src" has no name to load again at the new scale: it stays.
  if (m_iconName.IsEmpty()) {
    SIconWnd::OnScaleChanged(scale);
    return;
  }
  SetIcon(nullptr);
  SAutoRefPtr<SBitmap> bmp;
  bmp.Attach(LoadIconAt(m_iconName, ScaledSize(m_baseSize, scale)));
  if (bmp) SetIcon(bmp);
  SIconWnd::OnScaleChanged(scale);
  RequestRelayout();
}

}  // namespace SOUI
