#pragma once
// Image-list skins of solid colours for control tests: one colour per state,
// states side by side, each state w x h pixels.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/kit/sbitmap.h"
#include "platform/kit/skin.h"
#include "platform/kit/ui_def.h"

inline void AddSolidSkin(const wchar_t* name, int w, int h, std::initializer_list<std::uint32_t> argbPerState) {
  const int states = static_cast<int>(argbPerState.size());
  std::vector<std::uint32_t> px(static_cast<size_t>(w) * states * h);
  int s = 0;
  for (std::uint32_t c : argbPerState) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w * states + s * w + x] = c;
    ++s;
  }
  auto* bmp = new SOUI::SBitmap;
  bmp->Init(w * states, h, px.data());
  auto* skin = new SOUI::SSkinImgList;
  skin->SetName(name);
  skin->SetImage(bmp);
  SOUI::SStringW n;
  n.Format(L"%d", states);
  skin->SetAttribute(L"states", n, TRUE);
  bmp->Release();
  SOUI::SUiDef::getSingleton().GetSkinPool()->AddSkin(skin);
  skin->Release();
}
