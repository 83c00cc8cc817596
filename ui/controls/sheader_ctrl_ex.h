#pragma once
// "header2": the column header of the multi-column list view. Over the kit's
// header it can stretch the columns to fill its width in proportion to their
// designed widths ("matchParent" 1; the user then cannot resize them), draws
// a divider skin between columns ("dividerSkin", and after the last one with
// "dividerRight"), and reads its items from an "items" child whose texts are
// trimmed, resolved through the string table and translated:
//
//   <header2 matchParent="1" dividerSkin="skin_div">
//     <items><item width="115">任务名称</item><item width="80">状态</item></items>
//   </header2>
#include <vector>

#include "platform/kit/sheaderctrl.h"

namespace SOUI {

class SHeaderCtrlEx : public SHeaderCtrl {
  DEF_SOBJECT(SHeaderCtrl, L"header2")
 public:
  BOOL CreateChildren(pugi::xml_node node) override;
  // Stretches the columns to the header's width (match-parent mode).
  void FitColumnsToWidth();
  int GetDesignedWidth(int index) const {
    return index >= 0 && index < static_cast<int>(m_designed.size()) ? m_designed[index] : 0;
  }
  int GetMatchParent() const { return m_matchParent; }
  // The plain window's cursor ("cursor"), never the kit header's resize cursor.
  BOOL OnSetCursor(const CPoint& pt) override { return SWindow::OnSetCursor(pt); }

  SOUI_ATTRS_BEGIN()
    ATTR_INT(L"matchParent", m_matchParent, FALSE)
    ATTR_STRINGW(L"dividerSkin", m_dividerSkinName, TRUE)
    ATTR_BOOL(L"dividerRight", m_dividerRight, TRUE)
  SOUI_ATTRS_END()

 protected:
  void DrawItem(IRenderTarget* rt, const CRect& rc, int index) override;
  void OnSize(UINT type, CSize size) override;

  std::vector<int> m_designed;  // one per item, in match-parent mode only
  int m_matchParent = 0;
  BOOL m_dividerRight = FALSE;
  SStringW m_dividerSkinName;
};

}  // namespace SOUI
