#pragma once
// The control-name table: every element name of the layouts that the code
// looks up or takes events from, sorted, each with the id the kit gives to
// elements of that name. Code names a control through the table, never by
// repeating its text:
//
//   host->FindChildByName(CtrlNameTable[CtrlName::btn_ok]);
//   if (evt->nameFrom == CtrlNameTable[CtrlName::btn_close]) ...   // exact, case-sensitive
//
// The names themselves are in ctrl_name_list.inc.
#include "platform/kit/named_id.h"

// One record: the name (zero-padded) and its id; the kit's own record type,
// so the table is handed to the kit as it stands.
using CtrlNamedId = SOUI::SNamedID::NAMEDVALUE;

// The position of each name in the table (CtrlName::btn_ok), and the count.
namespace CtrlName {
enum : int {
#define CTRL_NAME(name, id) name,
#include "ui/controls/ctrl_name_list.inc"
#undef CTRL_NAME
  Count
};
}  // namespace CtrlName

// The records, in ascending ordinal order of their names.
inline constexpr CtrlNamedId CtrlNamedIds[CtrlName::Count] = {
#define CTRL_NAME(name, id) {L"" #name, id},
#include "ui/controls/ctrl_name_list.inc"
#undef CTRL_NAME
};

// One pointer per record, at the name inside it, in the same order. Constant
// data, so windows built during static initialisation may use it too.
inline constexpr const wchar_t* CtrlNameTable[CtrlName::Count] = {
#define CTRL_NAME(name, id) CtrlNamedIds[CtrlName::name].strName,
#include "ui/controls/ctrl_name_list.inc"
#undef CTRL_NAME
};

// Hands the table to the kit's named-id registry (once, at start-up, before
// any layout is loaded). The table is declared sorted, so the kit keeps its order.
void RegisterCtrlNames();
