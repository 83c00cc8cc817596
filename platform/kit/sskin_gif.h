#pragma once
// Animated skins: a list of frames with their delays. SSkinAni is the base
// the player draws from (DrawByIndex draws a frame); SSkinGif ("gif") decodes
// an animated GIF through gdk-pixbuf, from "src" ("TYPE:name" resource) or a
// file.
#include <string>
#include <vector>

#include "platform/kit/skin.h"

namespace SOUI {

class SSkinAni : public ISkinObj {
  DEF_SOBJECT(ISkinObj, L"skinani")
 public:
  ~SSkinAni() override;
  int GetFrameCount() const { return static_cast<int>(frames_.size()); }
  // Milliseconds the frame shows.
  int GetFrameDelay(int frame) const;
  SBitmap* GetFrame(int frame) const;
  void DrawByIndex(IRenderTarget* rt, const CRect& rc, int index, BYTE alpha = 255) override;
  CSize GetSkinSize() const override;
  int GetStates() const override { return std::max(1, GetFrameCount()); }
  ISkinObj* Scale(int scale) override;
  // Takes a reference on each frame.
  void AddFrame(SBitmap* frame, int delayMs);
  void Clear();

 protected:
  void CopyTo(SSkinAni* other, int scale) const;
  std::vector<SBitmap*> frames_;
  std::vector<int> delays_;
};

class SSkinGif : public SSkinAni {
  DEF_SOBJECT(SSkinAni, L"gif")
 public:
  // False (frames unchanged) when the bytes are not an image.
  bool LoadFromMemory(const void* data, size_t size);
  bool LoadFromFile(const std::string& path);
  ISkinObj* Scale(int scale) override;

  SOUI_ATTRS_BEGIN()
    ATTR_CUSTOM(L"src", OnAttrSrc)
  SOUI_ATTRS_END()

 protected:
  HRESULT OnAttrSrc(const SStringW& value, BOOL loading);
};

// The number of images in GIF data (0 when it is not a well-formed GIF).
int CountGifFrames(const unsigned char* data, size_t size);

}  // namespace SOUI
