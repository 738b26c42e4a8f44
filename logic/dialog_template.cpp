/*
 * Holds the main window and the options dialog as constant tables, one row per control, so that a
 * window is built by walking rows. A DialogTemplate adds the window's own size, font and style
 * bits and views its rows through a span. Callers take a template by reference from an accessor,
 * then loop over its controls or ask Find for a single row. Nothing changes at run time, so
 * references and row pointers stay valid as long as the program runs.
 */
#include "dialog_template.h"

#include "logic/resource_ids.h"

namespace tempalor::logic {
namespace {

// Moving a row also moves the control in the tab order: the file button comes last although it
// sits above Start. The date and time lines share the columns at x 0, 50, 70 and 120, and Start
// ends at the template's width, 200 + 40 = 240. IDC_ENTER lies inside the list's rectangle, so
// without kHidden it would overlap the list.
constexpr ControlTemplate kMainControls[] = {
    {IDC_FILE_LIST,
     "IDC_FILE_LIST",
     ControlKind::ListBox,
     "",
     kSorted | kNotify | kVScroll | kBorder | kNoIntegralHeight | kAcceptFiles | kTabStop,
     "Dateiliste",
     {0, 0, 240, 87}},
    {IDC_STATUS_LINE,
     "IDC_STATUS_LINE",
     ControlKind::Edit,
     "",
     kReadOnly | kAutoHScroll | kStaticEdge,
     "Statuszeile",
     {0, 87, 240, 10}},
    {IDC_CUR_DATE,
     "IDC_CUR_DATE",
     ControlKind::Edit,
     "",
     kReadOnly | kAutoHScroll | kBorder,
     "Aktuelles Datum",
     {0, 100, 45, 12}},
    {IDC_COPY_DATE,
     "IDC_COPY_DATE",
     ControlKind::PushButton,
     "-->",
     kStaticEdge | kTabStop,
     "Aktuelles Datum übernehmen",
     {50, 100, 15, 12}},
    {IDC_NEW_DATE,
     "IDC_NEW_DATE",
     ControlKind::Edit,
     "",
     kAutoHScroll | kBorder | kTabStop,
     "Neues Datum",
     {70, 100, 45, 12}},
    {IDC_SET_DATE,
     "IDC_SET_DATE",
     ControlKind::PushLikeCheckBox,
     "&Datum",
     kTabStop,
     "Datum setzen",
     {120, 100, 35, 12}},
    {IDC_CUR_TIME,
     "IDC_CUR_TIME",
     ControlKind::Edit,
     "",
     kReadOnly | kAutoHScroll | kBorder,
     "Aktuelle Zeit",
     {0, 116, 45, 12}},
    {IDC_COPY_TIME,
     "IDC_COPY_TIME",
     ControlKind::PushButton,
     "-->",
     kStaticEdge | kTabStop,
     "Aktuelle Zeit übernehmen",
     {50, 116, 15, 12}},
    {IDC_NEW_TIME,
     "IDC_NEW_TIME",
     ControlKind::Edit,
     "",
     kAutoHScroll | kBorder | kTabStop,
     "Neue Zeit",
     {70, 116, 45, 12}},
    {IDC_SET_TIME,
     "IDC_SET_TIME",
     ControlKind::PushLikeCheckBox,
     "&Zeit",
     kTabStop,
     "Zeit setzen",
     {120, 116, 35, 12}},
    {IDC_DRAGDROP,
     "IDC_DRAGDROP",
     ControlKind::PushLikeCheckBox,
     "D&rag&&Drop",
     kCentred | kMultiLine | kTabStop,
     "Drag-and-Drop-Modus",
     {160, 114, 40, 15}},
    {IDC_START,
     "IDC_START",
     ControlKind::PushButton,
     "&Start!",
     kCentred | kMultiLine | kTabStop,
     "Start",
     {200, 114, 40, 15}},
    // Takes Enter from every control that is no push button, so Enter never ends the dialog.
    {IDC_ENTER,
     "IDC_ENTER",
     ControlKind::PushButton,
     "<-'",
     kDefaultButton | kHidden | kTabStop,
     "Eingabe",
     {190, 40, 45, 25}},
    {IDC_SELECT_FILES,
     "IDC_SELECT_FILES",
     ControlKind::PushButton,
     "Dateien &auswählen...",
     kTabStop,
     "Dateien auswählen",
     {160, 100, 80, 12}},
};

// The statics share kNoId, so Find cannot reach them and only a walk over the table does. The
// accessible names are plain text: they carry no mnemonic and spell "&&" as a single "&".
constexpr ControlTemplate kOptionsControls[] = {
    {kNoId, "IDC_STATIC_ICON", ControlKind::StaticIcon, "", 0, "Programmsymbol", {5, 5, 20, 20}},
    {kNoId,
     "IDC_STATIC_VERSION",
     ControlKind::StaticText,
     "vexo, Tempalor, Version 20030805\nProgramm zum Setzen von Datei-Timestamps",
     kCentred | kNoPrefix | kGroup,
     "vexo, Tempalor, Version 20030805\nProgramm zum Setzen von Datei-Timestamps",
     {35, 5, 150, 20}},
    {kNoId,
     "IDC_STATIC_NOTICE",
     ControlKind::StaticText,
     "Copyright © 2003 morvane\nwww.morvane.example",
     kCentred | kGroup,
     "Copyright © 2003 morvane\nwww.morvane.example",
     {35, 30, 150, 20}},
    {kNoId, "IDC_STATIC_LINE", ControlKind::EtchedLine, "", 0, "Trennlinie", {5, 55, 204, 1}},
    {IDC_ALWAYS_TOP,
     "IDC_ALWAYS_TOP",
     ControlKind::CheckBox,
     "&Fenster immer im Vordergrund halten",
     kTabStop,
     "Fenster immer im Vordergrund halten",
     {10, 65, 160, 10}},
    {IDC_DRAG_WARN,
     "IDC_DRAG_WARN",
     ControlKind::CheckBox,
     "&Warnung bei Wechsel in Drag && Drop-Modus",
     kTabStop,
     "Warnung bei Wechsel in Drag & Drop-Modus",
     {10, 75, 160, 10}},
    {IDC_DRAG_SET,
     "IDC_DRAG_SET",
     ControlKind::CheckBox,
     "&Drag && Drop-Modus permanent aktivieren",
     kTabStop,
     "Drag & Drop-Modus permanent aktivieren",
     {10, 85, 160, 10}},
    {IDOK,
     "IDOK",
     ControlKind::PushButton,
     "OK",
     kDefaultButton | kTabStop | kGroup,
     "OK",
     {175, 80, 30, 15}},
};

// The height of 130 leaves one unit below the lowest buttons, 114 + 15 = 129. The span takes its
// length from the array, so a new row needs no count here.
constexpr DialogTemplate kMain{
    IDD_MAIN,
    "IDD_MAIN",
    "Tempalor",
    240,
    130,
    "MS Sans Serif",
    8,
    kSystemMenu | kMinimiseBox | kAppWindow | kDialogAcceptsFiles | kExtendedTemplate,
    kMainControls};

constexpr DialogTemplate kOptions{IDD_OPTIONS, "IDD_OPTIONS", "Info über vexo",
                                  212,         101,           "MS Sans Serif",
                                  8,           kSystemMenu,   kOptionsControls};

}  // namespace

// Linear search in which the first match wins, so a repeated id would hide the later row. The
// pointer leads into the table itself; the caller must not free it.
const ControlTemplate* DialogTemplate::Find(int control_id) const {
  // Without this check the options template would answer kNoId with its icon row, the first of
  // several statics.
  if (control_id == kNoId) return nullptr;
  for (const ControlTemplate& control : controls) {
    if (control.id == control_id) return &control;
  }
  return nullptr;
}

const DialogTemplate& MainTemplate() {
  return kMain;
}

const DialogTemplate& OptionsTemplate() {
  return kOptions;
}

}  // namespace tempalor::logic
