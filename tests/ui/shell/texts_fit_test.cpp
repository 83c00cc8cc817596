// Every one-line text and button of the program's windows fits its element in
// the English language pack (the longer one) at scales 100, 150 and 200: a
// text wider than its element is cut off at both ends. Also in DejaVu Sans,
// the wider face that a desktop without the pack's font shows instead.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "app/language_packs.h"
#include "app/translator.h"
#include "platform/kit/render_target.h"
#include "platform/kit/sbutton.h"
#include "platform/kit/scheckbox.h"
#include "platform/kit/sfont.h"
#include "platform/kit/sstatic.h"
#include "platform/kit/stabctrl.h"
#include "platform/os/utf8_text.h"
#include "tests/ui/shell/program_ui_fixture.h"
#include "ui/controls/dlg_base_wnd.h"
#include "ui/shell/startup_language.h"

namespace {

using namespace SOUI;

// The layouts of the resource index that are windows of their own.
std::vector<std::string> WindowLayouts() {
  pugi::xml_document idx;
  EXPECT_TRUE(idx.load_file(RECORDER_SOURCE_DIR "/resources/uires.idx"));
  std::vector<std::string> out;
  for (pugi::xml_node f : idx.child("resource").child("LAYOUT").children("file"))
    out.push_back(f.attribute("name").value());
  return out;
}

// The parts the main view fills when it starts.
void FillParts(SHostWnd& wnd) {
  const struct {
    const wchar_t* part;
    const wchar_t* src;
  } parts[] = {{L"part_caption", L"LAYOUTGLOBAL:part_main_caption_ovs"},
               {L"part_bottom", L"LAYOUTGLOBAL:part_main_bottom_ovs"}};
  for (const auto& p : parts)
    if (SWindow* w = wnd.FindChildByName(p.part)) w->SetAttribute(L"src", p.src);
}

void CollectCut(const std::string& where, int scale, const SStringW& text, int need, int room,
                std::vector<std::string>* faults) {
  if (need <= room) return;
  std::ostringstream os;
  os << where << " at " << scale << ": \"" << WideToUtf8Lenient(text.c_str()) << "\" needs " << need << " px, has "
     << room;
  faults->push_back(os.str());
}

// Shown one-line texts, buttons, check boxes, radio buttons and tab titles
// whose text is wider than where it is drawn.
void CollectCutTexts(SWindow* w, int scale, const std::string& where, std::vector<std::string>* faults) {
  for (SWindow* c : w->Children()) {
    if (!c->IsVisible(FALSE)) continue;
    CollectCutTexts(c, scale, where, faults);
    if (auto* tabs = sobj_cast<STabCtrl>(c)) {
      for (int i = 0; i < tabs->GetItemCount(); ++i) {
        if (tabs->GetItemRect(i).IsRectEmpty()) continue;  // pages without tabs to click
        const SStringW title = tabs->GetItem(i)->GetTitle();
        const int need = MeasureTextSize(tabs->GetDrawFont(), scale, title, DT_SINGLELINE).cx;
        CollectCut(where, scale, title, need + std::max<int>(0, tabs->GetTextOffset().x), tabs->GetItemRect(i).Width(), faults);
      }
      continue;
    }
    auto* check = sobj_cast<SCheckBox>(c);
    if (!check && !sobj_cast<SStatic>(c) && !sobj_cast<SButton>(c)) continue;
    const SStringW text = c->GetWindowText();
    const UINT format = c->GetTextFormat();
    if (text.IsEmpty() || (format & (DT_WORDBREAK | DT_END_ELLIPSIS))) continue;
    const int need = MeasureTextSize(c->GetDrawFont(), scale, text, DT_SINGLELINE).cx;
    const CRect room = check ? check->GetLabelRect() : c->GetTextRect();
    CollectCut(where, scale, text, need, room.Width(), faults);
    // An element as wide as its text is cut where it runs out of its box.
    const CRect box = w->GetWindowRect();
    if (room.left + need > box.right && !room.IsRectEmpty())
      CollectCut(where + " (in its box)", scale, text, room.left + need - box.left, box.Width(), faults);
  }
}

class TextsFitTest : public ProgramUiTest, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(TextsFitTest, EveryOneLineTextFitsItsElementAtEachScale) {
  CKitLanguageHost language(*app_, GetAppTranslatorMgr());
  ASSERT_TRUE(LoadLanguagePacks(language, L"en", L"lang", L"en", L"LANGGLOBAL"));
  if (const wchar_t* face = GetParam()) {
    // What the font names of the pack come out as on a desktop without its face.
    std::vector<std::pair<SStringW, SStringW>> faces;
    for (const CFontMapping& f : GetAppTranslatorMgr().GetFonts()) faces.emplace_back(f.name.c_str(), face);
    faces.emplace_back(L"", face);
    SFontDesc::SetFaceMappings(faces);
  }
  std::vector<std::string> faults;
  for (const std::string& name : WindowLayouts()) {
    for (int scale : {100, 150, 200}) {
      const std::string where = "LAYOUT:" + name;
      SDlgBaseWnd wnd(Utf8ToWideLenient(where).c_str());
      ASSERT_TRUE(wnd.Create(nullptr)) << where;
      FillParts(wnd);
      const CSize size = wnd.GetWindowRect().Size();
      wnd.GetRoot()->SSendMessage(UM_SETSCALE, scale);
      wnd.SetWindowPos(nullptr, 0, 0, size.cx * scale / 100, size.cy * scale / 100, SWP_NOZORDER);
      wnd.UpdateLayoutNow();
      CollectCutTexts(wnd.GetRoot(), scale, where, &faults);
      wnd.DestroyWindow();
    }
  }
  EXPECT_TRUE(faults.empty()) << [&] {
    std::ostringstream os;
    for (const auto& f : faults) os << f << "\n";
    return os.str();
  }();
  SFontDesc::SetFaceMappings({});
}

INSTANTIATE_TEST_SUITE_P(Faces, TextsFitTest, ::testing::Values(nullptr, L"DejaVu Sans"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& face) {
                           return std::string(face.param ? "DejaVuSans" : "ThePacksFont");
                         });

}  // namespace
