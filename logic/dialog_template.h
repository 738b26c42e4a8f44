// The two dialog templates as data. Each window builds its controls from these tables, in
// table order, which is also the tab order: the Qt window makes widgets, the Win32 window an
// in-memory dialog template. Sizes and places are dialog units (a quarter of the dialog font's
// average character width across, an eighth of its height down).
#pragma once

#include <span>
#include <string_view>

namespace tempalor::logic {

enum class ControlKind {
  ListBox,           // LISTBOX
  Edit,              // EDIT, one line
  PushButton,        // BUTTON, BS_PUSHBUTTON (BS_DEFPUSHBUTTON with kDefaultButton)
  CheckBox,          // BUTTON, BS_AUTOCHECKBOX
  PushLikeCheckBox,  // BUTTON, BS_AUTOCHECKBOX | BS_PUSHLIKE: a toggle that stays pressed
  StaticText,        // STATIC, SS_LEFT (SS_CENTER with kCentred)
  StaticIcon,        // STATIC, SS_ICON showing IDI_APP
  EtchedLine,        // STATIC, SS_ETCHEDHORZ
};

// Style flags, free of any platform. The comment names the Win32 bit each one stands for.
enum ControlStyle : unsigned {
  kTabStop = 1u << 0,           // WS_TABSTOP
  kGroup = 1u << 1,             // WS_GROUP
  kBorder = 1u << 2,            // WS_BORDER
  kStaticEdge = 1u << 3,        // WS_EX_STATICEDGE
  kReadOnly = 1u << 4,          // ES_READONLY
  kAutoHScroll = 1u << 5,       // ES_AUTOHSCROLL
  kVScroll = 1u << 6,           // WS_VSCROLL
  kSorted = 1u << 7,            // LBS_SORT; the entries arrive sorted (see MainView)
  kNotify = 1u << 8,            // LBS_NOTIFY
  kNoIntegralHeight = 1u << 9,  // LBS_NOINTEGRALHEIGHT
  kAcceptFiles = 1u << 10,      // WS_EX_ACCEPTFILES
  kCentred = 1u << 11,          // BS_CENTER, SS_CENTER
  kMultiLine = 1u << 12,        // BS_MULTILINE: the text may wrap
  kDefaultButton = 1u << 13,    // BS_DEFPUSHBUTTON
  kHidden = 1u << 14,           // without WS_VISIBLE
  kNoPrefix = 1u << 15,         // SS_NOPREFIX: "&" is shown, not a mnemonic
};

struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ControlTemplate {
  int id;                 // a ResourceId; kNoId for a static nobody addresses
  std::string_view name;  // the id's name, also for statics; the Qt object name
  ControlKind kind;
  std::string_view text;             // UTF-8; "&" marks the mnemonic, "&&" shows one "&"
  unsigned style;                    // ControlStyle bits
  std::string_view accessible_name;  // for assistive tools; never empty
  DialogRect rect;
};

// Window styles of a template.
enum DialogStyle : unsigned {
  kSystemMenu = 1u << 0,          // WS_SYSMENU (and so a close button)
  kMinimiseBox = 1u << 1,         // WS_MINIMIZEBOX; no template has a maximise box
  kAppWindow = 1u << 2,           // WS_EX_APPWINDOW: a taskbar entry of its own
  kDialogAcceptsFiles = 1u << 3,  // WS_EX_ACCEPTFILES on the window itself
  kExtendedTemplate = 1u << 4,    // DLGTEMPLATEEX rather than DLGTEMPLATE
};

struct DialogTemplate {
  int id;
  std::string_view name;
  std::string_view caption;
  int width;  // dialog units
  int height;
  std::string_view font;  // the font the units are measured in
  int point_size;
  unsigned style;  // DialogStyle bits; every template is a popup with caption and modal frame
  std::span<const ControlTemplate> controls;

  // The row of an id; nullptr for kNoId or an id the template does not hold.
  const ControlTemplate* Find(int control_id) const;
};

// IDD_MAIN: the main window.
const DialogTemplate& MainTemplate();
// IDD_OPTIONS: the options and information dialog.
const DialogTemplate& OptionsTemplate();

}  // namespace tempalor::logic
