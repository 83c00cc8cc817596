/*
 * Gives the kit the constant records and their count in one call.
 */
#include "ui/controls/ctrl_name_table.h"

void RegisterCtrlNames() { SOUI::SNamedID::Init(CtrlNamedIds, CtrlName::Count, true); }
