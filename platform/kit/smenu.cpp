/*
 * Builds a menu from XML or from single calls and shows it as a popup that blocks its caller in a
 * message loop of its own. TrackPopupMenu creates the window, Build adds and measures the rows,
 * and the loop then runs until EndMenu records an id and quits it. A row click, Escape and a click
 * elsewhere all go through EndMenu, which finds the running popup through g_popup. An id of 0
 * stands for a menu closed without a choice.
 */
#include "platform/kit/smenu.h"

#include "platform/kit/sapplication.h"
#include "platform/kit/shostwnd.h"
#include "platform/kit/ui_def.h"
#include "platform/kit/win_api.h"
#include "platform/kit/xml_util.h"

namespace SOUI {
namespace {

// The state of the running popup. It lives on the stack of TrackPopupMenu, as does the loop it
// points to, and chosen stays 0 unless a row is picked.
struct Popup {
  HWND hwnd = nullptr;
  SMessageLoop* loop = nullptr;
  UINT_PTR chosen = 0;
  bool ended = false;
};
// Null except while a menu is tracked, which also makes it the guard against a second popup.
Popup* g_popup = nullptr;

}  // namespace

// One row of the popup.
class SMenuItemWnd : public SWindow {
 public:
  // The item is copied, but the menu is only pointed to and read at each paint, so it has to
  // outlive the row. An item with id 5 gets the name "menu_5".
  SMenuItemWnd(const SMenu* menu, const SMenuItemInfo& item) : menu_(menu), item_(item) {
    name_.Format(L"menu_%llu", static_cast<unsigned long long>(item.id));
    text_ = rawText_ = item.text;
    if (item.disabled) state_ |= WndState_Disable;
  }

 protected:
  BOOL OnEraseBkgnd(IRenderTarget* rt) override {
    bool hot = (state_ & WndState_Hover) && !item_.separator && !item_.disabled;
    rt->FillSolidRect(rect_, hot ? menu_->colorSel_ : menu_->colorBkgnd_);
    return TRUE;
  }
  void OnPaint(IRenderTarget* rt) override {
    int scale = GetScale();
    if (item_.separator) {
      rt->SetPen(menu_->colorBorder_);
      int y = rect_.top + rect_.Height() / 2;
      rt->DrawLine(CPoint(rect_.left + 4, y), CPoint(rect_.right - 4, y));
      return;
    }
    // The icon column is as wide as a row is high, 45 pixels for a height of 30 at scale 150. Text
    // starts after it even when the row has no icon, so all texts line up.
    int iconW = menu_->itemHeight_ * scale / 100;
    if (item_.icon >= 0) {
      if (ISkinObj* skin = GETSKIN(menu_->iconSkin_, scale)) {
        CSize sz = skin->GetSkinSize();
        int x = rect_.left + (iconW - sz.cx) / 2, y = rect_.top + (rect_.Height() - sz.cy) / 2;
        skin->DrawByIndex(rt, CRect(x, y, x + sz.cx, y + sz.cy), item_.icon);
      }
    } else if (item_.checked) {
      // The check mark is a filled block in the middle third of the column, pixels 15 to 30 of 45.
      // An icon takes its place, so a checked row with an icon shows just the icon.
      CRect mark(rect_.left + iconW / 3, rect_.top + rect_.Height() / 3, rect_.left + iconW * 2 / 3,
                 rect_.bottom - rect_.Height() / 3);
      rt->FillSolidRect(mark, menu_->colorText_);
    }
    rt->SelectFont(menu_->font_);
    rt->SetTextColor(item_.disabled ? menu_->colorGray_ : menu_->colorText_);
    CRect rc(rect_.left + iconW, rect_.top, rect_.right - 8, rect_.bottom);
    rt->DrawText(item_.text, -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
  }
  // Releasing the button outside the row, or on a separator or disabled row, leaves the menu open.
  // The row still exists after EndMenu, which only stops the loop.
  void OnLButtonUp(UINT, CPoint pt) override {
    ReleaseCapture();
    ModifyState(0, WndState_PushDown);
    if (rect_.PtInRect(pt) && !item_.separator && !item_.disabled) SMenu::EndMenu(item_.id);
  }

 private:
  const SMenu* menu_;
  SMenuItemInfo item_;
};

// The popup window: rows in a column; Escape cancels.
class SMenuWnd : public SHostWnd, public IMessageFilter {
 public:
  explicit SMenuWnd(const SMenu* menu) : menu_(menu) {}
  BOOL PreTranslateMessage(MSG* msg) override {
    // A click on another window closes the menu and is swallowed.
    bool down = msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN || msg->message == WM_MBUTTONDOWN;
    // Clicks on rows carry the popup's own handle and pass on to it.
    if (down && msg->hwnd != m_hWnd && g_popup) {
      SMenu::EndMenu(0);
      return TRUE;
    }
    return FALSE;
  }
  // Leaves the outer size in size_ for TrackPopupMenu to place the window with. The scale is
  // already applied to it.
  void Build(int scale) {
    SWindow* root = GetRoot();
    root->SetAttribute(L"layout", L"vbox", TRUE);
    root->SetAttribute(L"margin", L"1px", TRUE);  // the frame stays one pixel at any scale
    SStringW color;
    color.Format(L"#%02X%02X%02X", GetRValue(menu_->colorBorder_), GetGValue(menu_->colorBorder_),
                 GetBValue(menu_->colorBorder_));
    root->SetAttribute(L"colorBorder", color, TRUE);
    int width = menu_->minWidth_ * scale / 100;
    // Two pixels for the frame above and below; the width gets its two at the end. Three rows of
    // 30 and a separator at scale 150 give 2 + 3 * 45 + 10 = 147.
    int height = 2;
    for (const auto& item : menu_->items_) {
      auto* row = new SMenuItemWnd(menu_, item);
      root->InsertChild(row);
      int h = item.separator ? 7 * scale / 100 : menu_->itemHeight_ * scale / 100;
      SStringW size;
      size.Format(L"-2,%dpx", h);  // already at the scale: not in the default unit
      row->SetAttribute(L"size", size, TRUE);
      height += h;
      if (!item.separator) {
        int textW = MeasureTextSize(menu_->font_, scale, item.text).cx;
        // The widest row decides, but not below the minimum width: a text of 100 pixels with a 45
        // pixel icon column needs 45 + 100 + 16 = 161.
        width = std::max(width, menu_->itemHeight_ * scale / 100 + textW + 16);
      }
    }
    size_ = CSize(width + 2, height);
  }
  CSize size_;

 protected:
  // Every key that gets here counts as handled, and Escape also closes the menu.
  BOOL OnUnhandledKey(UINT vk) override {
    if (vk == VK_ESCAPE) SMenu::EndMenu(0);
    return TRUE;
  }

 private:
  const SMenu* menu_;
};

BOOL SMenu::LoadMenu(const wchar_t* resName) {
  SApplication* app = SApplication::getSingletonPtr();
  pugi::xml_document doc;
  if (!app || !app->GetResProviderMgr().LoadXmlDocument(doc, resName)) return FALSE;
  return LoadMenu(doc.document_element());
}

BOOL SMenu::LoadMenu(const wchar_t* name, const wchar_t* type) {
  // Joins the two into one resource name of the form "type:name".
  return LoadMenu((SStringW(type) + L":" + name).c_str());
}

BOOL SMenu::LoadMenu(pugi::xml_node menu) {
  if (!menu) return FALSE;
  // Takes a menu element itself or an element with a menu child. A node without either fails
  // before anything is cleared, so the earlier rows survive.
  if (!NameIs(menu, "menu") && !NameIs(menu, "menuRoot")) {
    pugi::xml_node inner = ChildNoCase(menu, "menu");
    if (!inner) return FALSE;
    menu = inner;
  }
  items_.clear();
  SStringW v;
  int n;
  // Numbers, colours and the font keep their current values when the attribute is missing or
  // cannot be parsed. The icon skin is replaced on each load.
  if (attr::ParseInt(AttrW(menu, "itemHeight"), &n) && n > 0) itemHeight_ = n;
  if (attr::ParseInt(AttrW(menu, "minWidth"), &n) && n > 0) minWidth_ = n;
  iconSkin_ = AttrW(menu, "iconSkin");
  COLORREF c;
  if (attr::ParseColor(AttrW(menu, "colorBkgnd"), &c)) colorBkgnd_ = c;
  if (attr::ParseColor(AttrW(menu, "colorText"), &c)) colorText_ = c;
  if (attr::ParseColor(AttrW(menu, "colorTextGray"), &c)) colorGray_ = c;
  if (attr::ParseColor(AttrW(menu, "colorSelBkgnd"), &c)) colorSel_ = c;
  SFontDesc f;
  if (SFontDesc::Parse(AttrW(menu, "font"), &f)) font_ = f;
  for (auto child : menu.children()) {
    if (NameIs(child, "sep")) {
      SMenuItemInfo sep;
      sep.separator = true;
      items_.push_back(sep);
    } else if (NameIs(child, "item") || NameIs(child, "menuItem")) {
      SMenuItemInfo item;
      int id = 0;
      attr::ParseInt(AttrW(child, "id"), &id);
      // An item with id 0 can be clicked, but the result cannot be told from a dismissed menu.
      item.id = static_cast<UINT_PTR>(id);
      attr::ParseInt(AttrW(child, "icon", L"-1"), &item.icon);
      // Either enable="0" or disable="1" is enough to disable the item.
      item.disabled = !attr::ParseBool(AttrW(child, "enable", L"1")) || attr::ParseBool(AttrW(child, "disable", L"0"));
      item.checked = attr::ParseBool(AttrW(child, "check", L"0"));
      SStringW text = AttrW(child, "text");
      // The text attribute wins over the element's content. Trimming comes before the translation,
      // so indentation in the XML does not become part of the looked-up text.
      if (text.IsEmpty()) text = Utf8ToW(child.child_value());
      text.Trim();
      item.text = SApplication::tr(text, L"text");
      items_.push_back(item);
    }
  }
  return TRUE;
}

BOOL SMenu::InsertMenu(UINT pos, UINT flags, UINT_PTR id, const wchar_t* text, int icon) {
  SMenuItemInfo item;
  item.id = id;
  item.text = text ? text : L"";
  item.icon = icon;
  item.separator = (flags & MF_SEPARATOR) != 0;
  item.disabled = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
  item.checked = (flags & MF_CHECKED) != 0;
  // Appending is the default, used when pos is -1, past the end or an unknown id. By position, pos
  // 1 makes the new item the second one; by id it goes in front of the matching item, the last one
  // if ids repeat.
  size_t at = items_.size();
  if (flags & MF_BYPOSITION) {
    if (pos != static_cast<UINT>(-1) && pos < items_.size()) at = pos;
  } else {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].id == pos && pos != static_cast<UINT>(-1)) at = i;
  }
  items_.insert(items_.begin() + at, item);
  return TRUE;
}

BOOL SMenu::DeleteMenu(UINT pos, UINT flags) {
  // Removes just the first match; once an item is erased the loop has to end, as the indexes
  // behind it have shifted.
  for (size_t i = 0; i < items_.size(); ++i) {
    if ((flags & MF_BYPOSITION) ? i == pos : items_[i].id == pos) {
      items_.erase(items_.begin() + i);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL SMenu::EnableMenuItem(UINT id, UINT flags) {
  for (auto& item : items_)
    if (item.id == id) {
      // Flags without either bit enable the item again. Only the first item with this id changes.
      item.disabled = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
      return TRUE;
    }
  return FALSE;
}

BOOL SMenu::CheckMenuItem(UINT id, UINT flags) {
  for (auto& item : items_)
    if (item.id == id) {
      item.checked = (flags & MF_CHECKED) != 0;
      return TRUE;
    }
  return FALSE;
}

HWND SMenu::ActivePopup() { return g_popup ? g_popup->hwnd : nullptr; }

// Only notes the result and stops the loop; the window is destroyed later by TrackPopupMenu, so a
// row may call this from its own handler.
void SMenu::EndMenu(UINT_PTR id) {
  if (!g_popup || g_popup->ended) return;  // the first end wins
  g_popup->ended = true;
  g_popup->chosen = id;
  if (g_popup->loop) g_popup->loop->Quit(0);
}

UINT_PTR SMenu::TrackPopupMenu(UINT flags, int x, int y, HWND owner, int scale) {
  if (g_popup || items_.empty()) return 0;  // one popup at a time
  SMenuWnd wnd(this);
  // Created at 1 by 1 because the size is known only after Build has measured the rows.
  if (!wnd.Create(owner, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, x, y, 1, 1)) return 0;
  if (scale != 100) wnd.GetRoot()->SSendMessage(UM_SETSCALE, scale);
  wnd.Build(scale);
  int w = wnd.size_.cx, h = wnd.size_.cy;
  // Alignment is applied first, so the monitor is chosen by the menu's actual corner.
  if (flags & TPM_RIGHTALIGN) x -= w;
  if (flags & TPM_BOTTOMALIGN) y -= h;
  CRect screen = MonitorRectFromRect(CRect(x, y, x + 1, y + 1));
  if (x + w > screen.right) x = screen.right - w;
  // A menu too low is flipped upwards by its own height: y 1000 with height 147 on a screen ending
  // at 1080 becomes 853. The limits to the left and top edges come last and win, so an oversized
  // menu shows its first rows.
  if (y + h > screen.bottom) y = y - h;
  x = std::max<int>(x, screen.left);
  y = std::max<int>(y, screen.top);
  wnd.MoveWindow(x, y, w, h);
  Popup popup;
  SMessageLoop loop(true);
  popup.hwnd = wnd.m_hWnd;
  popup.loop = &loop;
  // Set before the window is shown and the loop starts, so that EndMenu can reach both from the
  // first message on.
  g_popup = &popup;
  loop.AddMessageFilter(&wnd);
  wnd.ShowWindow(SW_SHOW);
  loop.Run();
  // Cleared before the window is destroyed, so calls made during its destruction find no popup,
  // and no pointer to these locals remains.
  g_popup = nullptr;
  wnd.DestroyWindow();
  if (flags & TPM_RETURNCMD) return popup.chosen;
  // Posted, not sent, so the owner handles the command after this call has queued it. The owner is
  // checked because it may have been destroyed while the loop ran.
  if (popup.chosen && IsWindow(owner)) ::PostMessage(owner, WM_COMMAND, popup.chosen, 0);
  return popup.chosen ? TRUE : FALSE;
}

}  // namespace SOUI
