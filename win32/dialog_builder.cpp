/*
 * Turns a layout table into the binary dialog template that Windows reads from memory.
 * BuildDialogTemplate writes the header and then one item per control row through TemplateWriter,
 * which collects 16-bit units and pads them to 32-bit boundaries. DialogStyles and ControlStyles
 * map the table's own flags to window style bits. The order and width of the fields must follow
 * the system's format exactly, as a field is known only by its position.
 */
#include "dialog_builder.h"

#include <cstring>
#include <string>

#include "logic/resource_ids.h"
#include "win32/wide.h"
#include "win32/windows_api.h"

namespace tempalor::win32 {
namespace {

using logic::ControlKind;

// The system's predefined class atoms: an item names its window class by one of these numbers
// instead of by a string.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kListBoxClass = 0x0083;

WORD ClassAtom(ControlKind kind) {
  switch (kind) {
    case ControlKind::ListBox:
      return kListBoxClass;
    case ControlKind::Edit:
      return kEditClass;
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::PushLikeCheckBox:
      return kButtonClass;
    case ControlKind::StaticText:
    case ControlKind::StaticIcon:
    case ControlKind::EtchedLine:
      return kStaticClass;
  }
  // Reached only by a kind without a case above; with no default label, a compiler can warn about
  // the missing case.
  return kStaticClass;
}

// Writes 16-bit units; items start on 32-bit boundaries.
class TemplateWriter {
 public:
  void Word(WORD value) { words_.push_back(value); }
  // Low half first, as Windows keeps a DWORD in memory: 0x00010002 goes out as 0x0002, then
  // 0x0001.
  void Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  void Text(std::string_view text) {
    for (const wchar_t unit : Widen(text)) Word(static_cast<WORD>(unit));
    Word(0);
  }
  // 0xFFFF where a string would begin tells the reader that a number follows instead of text.
  void Ordinal(WORD value) {
    Word(0xFFFF);
    Word(value);
  }
  void AlignDword() {
    if (words_.size() % 2 != 0) Word(0);
  }
  // Pads first, so that halving the count drops no unit: 7 units become 8 and fill 4 elements. The
  // 32-bit elements also give the buffer the DWORD alignment the system asks for.
  std::vector<std::uint32_t> Finish() {
    AlignDword();
    std::vector<std::uint32_t> out(words_.size() / 2);
    std::memcpy(out.data(), words_.data(), words_.size() * sizeof(WORD));
    return out;
  }

 private:
  std::vector<WORD> words_;
};

}  // namespace

Win32Styles ControlStyles(const logic::ControlTemplate& control) {
  using namespace logic;
  const unsigned s = control.style;
  Win32Styles out;
  out.style = WS_CHILD;
  if (!(s & kHidden)) out.style |= WS_VISIBLE;
  if (s & kTabStop) out.style |= WS_TABSTOP;
  if (s & kGroup) out.style |= WS_GROUP;
  if (s & kBorder) out.style |= WS_BORDER;
  if (s & kVScroll) out.style |= WS_VSCROLL;
  if (s & kStaticEdge) out.ex_style |= WS_EX_STATICEDGE;
  if (s & kAcceptFiles) out.ex_style |= WS_EX_ACCEPTFILES;
  switch (control.kind) {
    case ControlKind::ListBox:
      // kSorted is honoured by the order the entries are handed over in, not by LBS_SORT.
      if (s & kNotify) out.style |= LBS_NOTIFY;
      if (s & kNoIntegralHeight) out.style |= LBS_NOINTEGRALHEIGHT;
      break;
    case ControlKind::Edit:
      out.style |= ES_LEFT;
      if (s & kReadOnly) out.style |= ES_READONLY;
      if (s & kAutoHScroll) out.style |= ES_AUTOHSCROLL;
      break;
    case ControlKind::PushButton:
      out.style |= (s & kDefaultButton) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      break;
    case ControlKind::CheckBox:
      out.style |= BS_AUTOCHECKBOX;
      break;
    case ControlKind::PushLikeCheckBox:
      out.style |= BS_AUTOCHECKBOX | BS_PUSHLIKE;
      break;
    case ControlKind::StaticText:
      out.style |= (s & kCentred) ? SS_CENTER : SS_LEFT;
      if (s & kNoPrefix) out.style |= SS_NOPREFIX;
      break;
    case ControlKind::StaticIcon:
      out.style |= SS_ICON;
      break;
    case ControlKind::EtchedLine:
      out.style |= SS_ETCHEDHORZ;
      break;
  }
  // The low 16 style bits mean something else for each window class, so these BS_ bits may go to
  // the button kinds only.
  if (control.kind == ControlKind::PushButton || control.kind == ControlKind::CheckBox ||
      control.kind == ControlKind::PushLikeCheckBox) {
    if (s & kCentred) out.style |= BS_CENTER;
    if (s & kMultiLine) out.style |= BS_MULTILINE;
  }
  return out;
}

// DS_SETFONT promises a point size and a typeface after the caption. BuildDialogTemplate writes
// both in either format; flag and fields must stay together, or the items are read from the wrong
// place.
Win32Styles DialogStyles(const logic::DialogTemplate& layout) {
  using namespace logic;
  Win32Styles out;
  // Not visible when made: the dialog manager shows it once it is initialised and placed.
  out.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT;
  if (layout.style & kSystemMenu) out.style |= WS_SYSMENU;
  if (layout.style & kMinimiseBox) out.style |= WS_MINIMIZEBOX;
  if (layout.style & kAppWindow) out.ex_style |= WS_EX_APPWINDOW;
  if (layout.style & kDialogAcceptsFiles) out.ex_style |= WS_EX_ACCEPTFILES;
  return out;
}

std::vector<std::uint32_t> BuildDialogTemplate(const logic::DialogTemplate& layout) {
  const bool extended = (layout.style & logic::kExtendedTemplate) != 0;
  const Win32Styles dialog = DialogStyles(layout);
  TemplateWriter w;
  // The two formats hold the styles in opposite order: the extended one has the extended style
  // first, the plain one the ordinary style.
  if (extended) {
    w.Word(1);       // dlgVer
    w.Word(0xFFFF);  // signature
    w.Dword(0);      // helpID
    w.Dword(dialog.ex_style);
    w.Dword(dialog.style);
  } else {
    w.Dword(dialog.style);
    w.Dword(dialog.ex_style);
  }
  // Must equal the number of items written below, since the system reads exactly that many.
  w.Word(static_cast<WORD>(layout.controls.size()));
  w.Word(0);  // x, y: the window decides where it goes
  w.Word(0);
  w.Word(static_cast<WORD>(layout.width));
  w.Word(static_cast<WORD>(layout.height));
  w.Word(0);  // no menu
  w.Word(0);  // the dialog class
  w.Text(layout.caption);
  w.Word(static_cast<WORD>(layout.point_size));
  // Only the extended header has weight, italic and character set between point size and typeface;
  // the last two are one byte each and share a unit.
  if (extended) {
    w.Word(FW_NORMAL);
    w.Word(0);  // not italic, default character set
  }
  w.Text(layout.font);

  for (const logic::ControlTemplate& control : layout.controls) {
    // The texts before an item can end on an odd unit, so each item is aligned afresh, the first
    // one included.
    w.AlignDword();
    const Win32Styles styles = ControlStyles(control);
    // A static nobody addresses has id -1, as IDC_STATIC.
    const DWORD id = control.id == logic::kNoId ? 0xFFFFFFFFu : static_cast<DWORD>(control.id);
    if (extended) {
      w.Dword(0);  // helpID
      w.Dword(styles.ex_style);
      w.Dword(styles.style);
    } else {
      w.Dword(styles.style);
      w.Dword(styles.ex_style);
    }
    w.Word(static_cast<WORD>(control.rect.x));
    w.Word(static_cast<WORD>(control.rect.y));
    w.Word(static_cast<WORD>(control.rect.width));
    w.Word(static_cast<WORD>(control.rect.height));
    // The id is a DWORD in an extended item but a WORD in a plain one, where 0xFFFFFFFF is cut to
    // 0xFFFF, still -1 in 16 bits.
    if (extended) {
      w.Dword(id);
    } else {
      w.Word(LOWORD(id));
    }
    w.Ordinal(ClassAtom(control.kind));
    // A static icon's title is the resource number of its icon, so the row's text is not used.
    if (control.kind == ControlKind::StaticIcon) {
      w.Ordinal(logic::IDI_APP);
    } else {
      w.Text(control.text);
    }
    w.Word(0);  // no creation data
  }
  return w.Finish();
}

}  // namespace tempalor::win32
