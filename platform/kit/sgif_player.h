#pragma once
// "gifplayer": plays an animated skin ("skin" names a gif skin) frame by
// frame on the element's timer, "repeat" times (-1 forever; the default),
// firing EventAnimateStart and EventAnimateStop. PlayGifFile plays a file.
#include "platform/kit/sskin_gif.h"
#include "platform/kit/swindow.h"

namespace SOUI {

class SGifPlayer : public SWindow {
  DEF_SOBJECT(SWindow, L"gifplayer")
 public:
  ~SGifPlayer() override;
  // Takes a reference; null stops and shows nothing.
  void SetAniSkin(SSkinAni* skin);
  SSkinAni* GetAniSkin() const { return skin_; }
  bool PlayGifFile(const std::string& path);
  void Start();
  void Stop();
  bool IsPlaying() const { return playing_; }
  int GetCurFrame() const { return frame_; }
  void SetCurFrame(int frame);
  CSize GetDesiredSize(int parentWidth, int parentHeight) override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"skin", OnAttrSkin)
    ATTR_INT(L"repeat", repeat_, FALSE)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrSkin(const SStringW& v, BOOL loading);
  void OnPaint(IRenderTarget* rt) override;
  void OnTimer(char id) override;
  void OnShowWindow(BOOL show, UINT status) override;
  int OnCreate(void*) override;

  SSkinAni* skin_ = nullptr;
  int frame_ = 0;
  int repeat_ = -1;
  int loopsDone_ = 0;
  bool playing_ = false;
  static constexpr char kFrameTimer = 1;
};

}  // namespace SOUI
