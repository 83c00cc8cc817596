/*
 * Builds the header's columns from XML, shares its width among them and draws the dividers. With
 * m_matchParent at 1, CreateChildren records each item's designed width in m_designed, and each
 * OnSize lets FitColumnsToWidth turn these into pixel widths. The designed values are not
 * overwritten by fitting, so repeated resizing adds up no rounding errors.
 */
#include "ui/controls/sheader_ctrl_ex.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>

#include "platform/kit/named_values.h"
#include "platform/kit/xml_util.h"

namespace SOUI {

namespace {

// Narrows the half-open range b..e from both ends; a text of blanks alone ends with b equal to e
// and gives an empty string.
SStringW TrimBlanks(const SStringW& s) {
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; };
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return SStringW(s.substr(b, e - b).c_str());
}

// An unsigned attribute; a missing or unreadable value gives the default.
unsigned long AttrUnsigned(pugi::xml_node node, const char* name, unsigned long def) {
  pugi::xml_attribute a = FindAttributeNoCase(node, name);
  if (!a) return def;
  const char* v = a.value();
  char* end = nullptr;
  // Base 0 accepts "0x10" as 16 and "010" as 8. Digits followed by other text still count, so
  // "12px" gives 12.
  unsigned long r = std::strtoul(v, &end, 0);
  return end == v ? def : r;
}

}  // namespace

BOOL SHeaderCtrlEx::CreateChildren(pugi::xml_node node) {
  pugi::xml_node items = ChildNoCase(node, "items");
  if (!items) return FALSE;
  LockUpdate();
  m_designed.clear();
  for (pugi::xml_node it : items.children()) {
    if (it.type() != pugi::node_element || !NameIs(it, "item")) continue;
    SStringW text = tr(SNamedString::Resolve(TrimBlanks(Utf8ToW(it.child_value()))));
    // A layout size ("115dp", "80"); an unreadable one keeps the default.
    SLayoutSize width{50.f, attr::DefaultUnit()};
    if (pugi::xml_attribute a = FindAttributeNoCase(it, "width")) {
      SLayoutSize w;
      if (attr::ParseLayoutSize(Utf8ToW(a.value()), &w, attr::DefaultUnit())) width = w;
    }
    UINT sortFlag = static_cast<UINT>(AttrUnsigned(it, "sortFlag", 0));
    LPARAM data = static_cast<LPARAM>(AttrUnsigned(it, "userData", 0));
    int index = InsertItem(-1, text, width, sortFlag, data);
    // The attribute has to be loaded before the children, because m_designed is filled only here.
    if (m_matchParent == 1) {
      if (static_cast<int>(m_designed.size()) <= index) m_designed.resize(static_cast<size_t>(index) + 1, 0);
      // The widths share the header's width in proportion, so their value counts.
      m_designed[static_cast<size_t>(index)] = static_cast<int>(std::lround(width.value));
    }
  }
  UnlockUpdate();
  if (m_matchParent == 1) fixWidth_ = TRUE;
  MarkXmlNodeConsumed(items);
  SWindow::CreateChildren(node);
  Invalidate();
  return TRUE;
}

void SHeaderCtrlEx::OnSize(UINT, CSize) {
  if (m_matchParent == 1) FitColumnsToWidth();
}

void SHeaderCtrlEx::FitColumnsToWidth() {
  // Works on the shorter of the two lists, so an item without a recorded width is left alone.
  int count = std::min(GetItemCount(), static_cast<int>(m_designed.size()));
  if (count <= 0) return;
  long long sum = 0;
  for (int i = 0; i < count; ++i) sum += m_designed[i];
  int width = GetWindowRect().Width();
  int k = 0;
  while (k < count && m_designed[k] == 0) ++k;
  // Column k, the first with a designed width, takes what the others leave, so the truncated
  // shares still add up to the full width. Designed widths 115, 80, 80 in 500 pixels give 145 to
  // each of the last two and 210 to the first. If all are 0, the first column gets everything.
  if (k == count) k = 0;
  int rest = width;
  for (int j = count - 1; j > k; --j) {
    int d = m_designed[j];
    if (d == 0) continue;
    int w = sum > 0 ? static_cast<int>(static_cast<long long>(d) * width / sum) : 0;
    // Pixels of this width and scale: a "dp" unit left on them would
    // scale them a second time.
    items_[j].width = SLayoutSize{static_cast<float>(w), LayoutUnit::px};
    rest -= w;
  }
  items_[k].width = SLayoutSize{static_cast<float>(rest), LayoutUnit::px};
}

void SHeaderCtrlEx::DrawItem(IRenderTarget* rt, const CRect& rc, int index) {
  CRect r = rc;
  if (ISkinObj* divider = GetSkinAtScale(m_dividerSkinName)) {
    const Item& it = items_[index];
    int state = divider->StateToIndex(it.state);
    // The first column in display order has no left divider. Each divider takes one pixel from the
    // item: a second column at 100..180 has its divider at 100..101 and is drawn in 101..180.
    if (it.order > 0) {
      divider->DrawByIndex(rt, CRect(r.left, r.top, r.left + 1, r.bottom), state);
      r.left += 1;
    }
    if (m_dividerRight && it.order == GetItemCount() - 1) {
      divider->DrawByIndex(rt, CRect(r.right - 1, r.top, r.right, r.bottom), state);
      r.right -= 1;
    }
  }
  SHeaderCtrl::DrawItem(rt, r, index);
}

}  // namespace SOUI
