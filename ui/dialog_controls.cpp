#include "dialog_controls.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>

#include "logic/resource_ids.h"
#include "ui/app_icon.h"
#include "ui/dialog_units.h"

namespace tempalor::ui {

using logic::CheckState;
using logic::ControlKind;
using logic::ControlTemplate;

namespace {

// Styles draw the keyboard focus only once a key has moved it, and forget that again on every
// other focus change; the controls below show it whenever they have the focus.
QStyle::State ShownFocus(const QWidget& widget) {
  return widget.hasFocus() ? QStyle::State_KeyboardFocusChange : QStyle::State_None;
}

// A two-state box that can still be handed the partial state: a click from there ticks it, as
// a click on an unticked box does, and from then on it has two states only.
class TwoStateCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {
    const bool tick = checkState() != Qt::Checked;
    setTristate(false);
    setCheckState(tick ? Qt::Checked : Qt::Unchecked);
  }

  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state |= ShownFocus(*this);
    painter.drawControl(QStyle::CE_CheckBox, option);
  }
};

class Button : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state |= ShownFocus(*this);
    if (isChecked()) {
      // Drawn as held down rather than as "on", which some styles fill with a pattern.
      option.state = (option.state & ~QStyle::State_On) | QStyle::State_Sunken;
      ShowPressed(option.palette);
    }
    painter.drawControl(QStyle::CE_PushButton, option);
  }

 private:
  // A check box drawn as a push button: styles draw its pressed state one shade off the
  // released one; it is drawn in the palette's highlight instead, so that a mode that changes
  // files at once is plain to see, in light and dark palettes alike.
  void ShowPressed(QPalette& shown) const {
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
      shown.setColor(group, QPalette::Button, palette().color(group, QPalette::Highlight));
      shown.setColor(group, QPalette::ButtonText,
                     palette().color(group, QPalette::HighlightedText));
    }
    // Pressed but disabled still reads as pressed, only paler.
    const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
    const QColor button = palette().color(QPalette::Disabled, QPalette::Button);
    const QColor pale((highlight.red() + button.red()) / 2,
                      (highlight.green() + button.green()) / 2,
                      (highlight.blue() + button.blue()) / 2);
    shown.setColor(QPalette::Disabled, QPalette::Button, pale);
    // Muted, but still readable on that ground.
    shown.setColor(QPalette::Disabled, QPalette::ButtonText,
                   pale.lightness() > 128 ? pale.darker(220) : pale.lighter(220));
  }
};

// The file list. Styles show its focus on the current entry only; while it is empty the focus
// is drawn around the whole list.
class FileListView : public QListView {
 public:
  using QListView::QListView;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QListView::paintEvent(event);
    if (!hasFocus() || (model() != nullptr && model()->rowCount() > 0)) return;
    QPainter painter(viewport());
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.state |= ShownFocus(*this);
    option.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = palette().color(QPalette::Base);
    // Painted in bands of a few rows: a fill of about a hundred spans or more in one call makes
    // the raster engine hand it to a pool of threads, and starting those threads costs far more
    // than the frame. The bands are clipped from the same frame, so the pixels are the same.
    constexpr int kBandRows = 32;
    const QRect asked = event->rect();
    for (int top = asked.top(); top <= asked.bottom(); top += kBandRows) {
      painter.setClipRect(QRect(asked.left(), top, asked.width(), kBandRows));
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
  }

  void initViewItemOption(QStyleOptionViewItem* option) const override {
    QListView::initViewItemOption(option);
    option->state |= ShownFocus(*this);
  }

  // A name may look like markup; the tip shows it as the text it is.
  bool viewportEvent(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QListView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString name = index.data(Qt::ToolTipRole).toString();
    if (name.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(name), viewport(),
                         visualRect(index));
    }
    return true;
  }
};

bool Has(const ControlTemplate& control, unsigned style) {
  return (control.style & style) != 0;
}

QWidget* MakeEdit(QDialog& dialog, const ControlTemplate& control, const DialogUnits& du) {
  QWidget* parent = &dialog;
  QRect rect = du.Rect(control.rect.x, control.rect.y, control.rect.width, control.rect.height);
  if (Has(control, logic::kStaticEdge)) {
    // A thin sunken edge around a field without a border of its own.
    auto* edge = new QFrame(&dialog);
    edge->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    edge->setLineWidth(1);
    edge->setGeometry(rect);
    parent = edge;
    rect = edge->contentsRect();
  }
  auto* field = new QLineEdit(parent);
  field->setGeometry(rect);
  field->setFrame(Has(control, logic::kBorder));
  field->setReadOnly(Has(control, logic::kReadOnly));
  // Read-only fields take a click (to select and copy) but are no tab stops.
  field->setFocusPolicy(Has(control, logic::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
  return field;
}

QWidget* MakeList(QDialog& dialog) {
  auto* list = new FileListView(&dialog);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setUniformItemSizes(true);
  // Rows are as wide as the list; a long name is shortened in its middle, where a path is
  // least telling, and shown whole in its tip.
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setTextElideMode(Qt::ElideMiddle);
  list->setFocusPolicy(Qt::StrongFocus);
  return list;
}

QWidget* MakeButton(QDialog& dialog, const ControlTemplate& control) {
  auto* button = new Button(FromUtf8(control.text), &dialog);
  if (control.kind == ControlKind::PushLikeCheckBox) {
    button->setCheckable(true);
    // Enter on a switch is not a click; it goes to the default button.
    button->setAutoDefault(false);
  }
  if (Has(control, logic::kDefaultButton)) button->setDefault(true);
  return button;
}

QWidget* MakeStatic(QDialog& dialog, const ControlTemplate& control, const DialogUnits& du) {
  switch (control.kind) {
    case ControlKind::StaticIcon: {
      auto* icon = new QLabel(&dialog);
      // The icon keeps its natural size, as a static icon does, unless the cell is smaller.
      const int side = std::min({32, du.X(control.rect.width), du.Y(control.rect.height)});
      icon->setPixmap(AppIcon().pixmap(QSize(side, side)));
      icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return icon;
    }
    case ControlKind::EtchedLine: {
      auto* line = new QFrame(&dialog);
      line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
      line->setLineWidth(1);
      return line;
    }
    default: {
      auto* label = new QLabel(FromUtf8(control.text), &dialog);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment((Has(control, logic::kCentred) ? Qt::AlignHCenter : Qt::AlignLeft) |
                          Qt::AlignTop);
      label->setWordWrap(true);
      return label;
    }
  }
}

QWidget* MakeControl(QDialog& dialog, const ControlTemplate& control, const DialogUnits& du) {
  switch (control.kind) {
    case ControlKind::ListBox:
      return MakeList(dialog);
    case ControlKind::Edit:
      return MakeEdit(dialog, control, du);
    case ControlKind::PushButton:
    case ControlKind::PushLikeCheckBox:
      return MakeButton(dialog, control);
    case ControlKind::CheckBox: {
      auto* box = new TwoStateCheckBox(FromUtf8(control.text), &dialog);
      box->setFocusPolicy(Qt::StrongFocus);
      return box;
    }
    case ControlKind::StaticText:
    case ControlKind::StaticIcon:
    case ControlKind::EtchedLine:
      return MakeStatic(dialog, control, du);
  }
  return nullptr;
}

}  // namespace

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

DialogControls::DialogControls(QDialog& dialog, const logic::DialogTemplate& layout)
    : dialog_(dialog) {
  dialog.setObjectName(FromUtf8(layout.name));
  dialog.setWindowTitle(FromUtf8(layout.caption));
  Qt::WindowFlags flags = (layout.style & logic::kAppWindow) ? Qt::Window : Qt::Dialog;
  // A main window of its own is what window managers give a taskbar entry and a minimise
  // button; no template has a maximise button.
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (layout.style & logic::kSystemMenu)
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (layout.style & logic::kMinimiseBox) flags |= Qt::WindowMinimizeButtonHint;
  dialog.setWindowFlags(flags);
  dialog.setAcceptDrops((layout.style & logic::kDialogAcceptsFiles) != 0);
  dialog.setSizeGripEnabled(false);

  const DialogUnits du(dialog.font());
  dialog.setFixedSize(du.Size(layout.width, layout.height));

  QWidget* previous = nullptr;
  for (const ControlTemplate& control : layout.controls) {
    QWidget* widget = MakeControl(dialog, control, du);
    widget->setObjectName(FromUtf8(control.name));
    widget->setAccessibleName(FromUtf8(control.accessible_name));
    // An edge made around a field has placed the field already.
    if (widget->parentWidget() == &dialog) {
      widget->setGeometry(
          du.Rect(control.rect.x, control.rect.y, control.rect.width, control.rect.height));
    }
    if (control.kind == ControlKind::EtchedLine) {
      widget->setFixedHeight(std::max(widget->height(), 2));
    }
    // Drops anywhere are the window's: a control that took them (text into a field, say)
    // would keep them from it.
    widget->setAcceptDrops(false);
    if (control.style & logic::kHidden) widget->hide();
    if (previous != nullptr && (widget->focusPolicy() & Qt::TabFocus)) {
      QWidget::setTabOrder(previous, widget);
    }
    if (widget->focusPolicy() & Qt::TabFocus) previous = widget;
    entries_.push_back({control.id, widget});
  }
}

QWidget* DialogControls::Widget(int id) const {
  if (id == logic::kNoId) return nullptr;
  for (const Entry& entry : entries_) {
    if (entry.id == id) return entry.widget;
  }
  return nullptr;
}

int DialogControls::IdOf(const QObject* widget) const {
  for (const Entry& entry : entries_) {
    if (entry.widget == widget) return entry.id;
  }
  return logic::kNoId;
}

std::string DialogControls::Text(int id) const {
  QWidget* widget = Widget(id);
  QString text;
  if (auto* field = qobject_cast<QLineEdit*>(widget)) {
    text = field->text();
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    text = button->text();
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    text = label->text();
  }
  return text.toStdString();
}

void DialogControls::SetText(int id, std::string_view text) {
  QWidget* widget = Widget(id);
  if (auto* field = qobject_cast<QLineEdit*>(widget)) {
    field->setText(FromUtf8(text));
    // A long read-only line shows its beginning, where a path starts.
    if (field->isReadOnly()) field->setCursorPosition(0);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(FromUtf8(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(FromUtf8(text));
  }
}

CheckState DialogControls::Check(int id) const {
  QWidget* widget = Widget(id);
  if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    switch (box->checkState()) {
      case Qt::Checked:
        return CheckState::Checked;
      case Qt::PartiallyChecked:
        return CheckState::Indeterminate;
      case Qt::Unchecked:
        break;
    }
    return CheckState::Unchecked;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    return button->isChecked() ? CheckState::Checked : CheckState::Unchecked;
  }
  return CheckState::Unchecked;
}

void DialogControls::SetCheck(int id, CheckState state) {
  QWidget* widget = Widget(id);
  if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    box->setTristate(state == CheckState::Indeterminate);
    box->setCheckState(state == CheckState::Indeterminate ? Qt::PartiallyChecked
                       : state == CheckState::Checked     ? Qt::Checked
                                                          : Qt::Unchecked);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setChecked(state == CheckState::Checked);
  }
}

bool DialogControls::IsEnabled(int id) const {
  const QWidget* widget = Widget(id);
  return widget != nullptr && widget->isEnabled();
}

void DialogControls::SetEnabled(int id, bool enabled) {
  if (QWidget* widget = Widget(id)) widget->setEnabled(enabled);
}

void DialogControls::SetFocus(int id) {
  if (QWidget* widget = Widget(id)) widget->setFocus(Qt::OtherFocusReason);
}

int DialogControls::FocusedControl() const {
  return IdOf(dialog_.focusWidget());
}

}  // namespace tempalor::ui
