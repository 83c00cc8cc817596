#include "platform/kit/host_backend.h"

namespace SOUI {
namespace {

// Records nothing beyond what the host already keeps: a host in offscreen
// mode is painted into an image surface only when asked.
class OffscreenWindow : public INativeWindow {
 public:
  void SetGeometry(const CRect&) override {}
  void Show(int) override {}
  void SetTitle(const wchar_t*) override {}
  void SetEnabled(bool) override {}
  void SetTopmost(bool) override {}
  void Invalidate(const CRect&) override {}
  void SetCapture(bool) override {}
  bool BeginMoveDrag(CPoint) override { return false; }
  void Raise() override {}
};

}  // namespace

std::unique_ptr<INativeWindow> OffscreenBackend::CreateNativeWindow(SHostWnd*, HWND, DWORD, DWORD, const CRect&) {
  return std::make_unique<OffscreenWindow>();
}

}  // namespace SOUI
