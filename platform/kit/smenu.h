#pragma once
// Popup menus from "SMENU:" resources:
//
//   <menu itemHeight="26" iconSkin="skin_menu_icons" minWidth="120">
//     <item id="42" icon="0">显示主界面</item>
//     <sep/>
//     <item id="43" disable="1">退出</item>
//   </menu>
//
// TrackPopupMenu shows the menu at a screen point and runs a loop until an
// item is chosen, Escape is pressed or another window is clicked. The chosen
// id is returned (TPM_RETURNCMD) or posted to the owner as WM_COMMAND.
// Sub-menus are not offered: no menu of the program has one.
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/kit_types.h"
#include "platform/kit/sfont.h"
#include "platform/kit/sstring.h"

namespace SOUI {

enum : UINT { MF_STRING = 0x0, MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_SEPARATOR = 0x800,
              MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400 };
enum : UINT { TPM_LEFTALIGN = 0x0, TPM_RIGHTALIGN = 0x8, TPM_BOTTOMALIGN = 0x20, TPM_RETURNCMD = 0x100 };

struct SMenuItemInfo {
  UINT_PTR id = 0;
  SStringW text;
  int icon = -1;
  bool separator = false;
  bool disabled = false;
  bool checked = false;
};

class SMenu {
 public:
  SMenu() = default;
  // "SMENU:menu_tray"; the type may be any ("LAYOUTGLOBAL:menu_caption_ovs").
  BOOL LoadMenu(const wchar_t* resName);
  BOOL LoadMenu(const wchar_t* name, const wchar_t* type);
  BOOL LoadMenu(pugi::xml_node menu);
  // pos (UINT)-1 appends; with MF_BYCOMMAND pos is the id to insert before.
  BOOL InsertMenu(UINT pos, UINT flags, UINT_PTR id, const wchar_t* text, int icon = -1);
  BOOL AppendMenu(UINT flags, UINT_PTR id, const wchar_t* text, int icon = -1) {
    return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, id, text, icon);
  }
  BOOL DeleteMenu(UINT pos, UINT flags);
  BOOL EnableMenuItem(UINT id, UINT flags);
  BOOL CheckMenuItem(UINT id, UINT flags);
  int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
  const std::vector<SMenuItemInfo>& Items() const { return items_; }
  void SetIconSkin(const wchar_t* skin) { iconSkin_ = skin; }

  // Returns the chosen id (0 when cancelled) with TPM_RETURNCMD, else TRUE
  // when an id was chosen (and posted to the owner).
  UINT_PTR TrackPopupMenu(UINT flags, int x, int y, HWND owner, int scale = 100);
  // The open popup's window (null when none); its items are named "menu_<id>".
  static HWND ActivePopup();
  // Ends the open popup with an id (0 cancels).
  static void EndMenu(UINT_PTR id);

 private:
  friend class SMenuWnd;
  friend class SMenuItemWnd;
  std::vector<SMenuItemInfo> items_;
  SStringW iconSkin_;
  int itemHeight_ = 26;
  int minWidth_ = 100;
  COLORREF colorBkgnd_ = RGBA(0xFF, 0xFF, 0xFF, 0xFF);
  COLORREF colorText_ = RGBA(0x33, 0x33, 0x33, 0xFF);
  COLORREF colorSel_ = RGBA(0xE5, 0xF1, 0xFB, 0xFF);
  COLORREF colorGray_ = RGBA(0xA0, 0xA0, 0xA0, 0xFF);
  COLORREF colorBorder_ = RGBA(0xCC, 0xCC, 0xCC, 0xFF);
  SFontDesc font_ = SFontDesc::Default();
  bool fontSet_ = false;
};

// The extended menu of the program's templates ("menuRoot" with "menuItem"
// children, which SMenu reads too), inserting by position: pos -1 appends.
class SMenuEx : public SMenu {
 public:
  using SMenu::InsertMenu;
  BOOL InsertMenu(int pos, UINT_PTR id, const wchar_t* text) {
    return SMenu::InsertMenu(static_cast<UINT>(pos), MF_BYPOSITION | MF_STRING, id, text, -1);
  }
};

}  // namespace SOUI
