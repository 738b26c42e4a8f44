// The in-memory dialog templates the Win32 windows are made from, built from the same tables as
// the Qt window's widgets, so both windows have one layout.
#pragma once

#include <cstdint>
#include <vector>

#include "logic/dialog_template.h"

namespace tempalor::win32 {

struct Win32Styles {
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
};

// The window styles of one control row. The list box does not sort: its entries come sorted
// by the program's own order, which its collation would change.
Win32Styles ControlStyles(const logic::ControlTemplate& control);
Win32Styles DialogStyles(const logic::DialogTemplate& layout);

// A DLGTEMPLATE or DLGTEMPLATEEX (as the table says) with its items, ready for
// DialogBoxIndirectParamW; the buffer starts on a DWORD boundary.
std::vector<std::uint32_t> BuildDialogTemplate(const logic::DialogTemplate& layout);

}  // namespace tempalor::win32
