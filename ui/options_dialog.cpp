#include "options_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "ui/app_icon.h"
#include "ui/dialog_units.h"

namespace tempalor::ui {

namespace {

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
};

void PutCheck(QCheckBox* box, std::int32_t& value) {
  if (value < 0 || value > 2) value = 0;
  box->setTristate(value == 2);
  box->setCheckState(value == 2 ? Qt::PartiallyChecked : value == 1 ? Qt::Checked : Qt::Unchecked);
}

void GetCheck(const QCheckBox* box, std::int32_t& value) {
  switch (box->checkState()) {
    case Qt::Checked:
      value = 1;
      break;
    case Qt::PartiallyChecked:
      // Untouched since it was handed over: the value stays what it was.
      value = 2;
      break;
    case Qt::Unchecked:
      value = 0;
      break;
  }
}

}  // namespace

COptionsDialog::COptionsDialog(QWidget* parent) : QDialog(parent) {
  CreateControls();
}

int COptionsDialog::DoModal() {
  DoDataExchange(false);
  always_top_->setFocus();
  const int result = exec();
  if (result == QDialog::Accepted) DoDataExchange(true);
  return result;
}

void COptionsDialog::DoDataExchange(bool save) {
  const std::pair<QCheckBox*, std::int32_t*> bindings[] = {
      {always_top_, &AlwaysTop}, {drag_set_, &DragSet}, {drag_warn_, &DragWarn}};
  for (const auto& [box, value] : bindings) {
    if (save) {
      GetCheck(box, *value);
    } else {
      PutCheck(box, *value);
    }
  }
}

// Template IDD_OPTIONS: 212 x 101 dialog units, controls in tab order.
void COptionsDialog::CreateControls() {
  setObjectName(QStringLiteral("IDD_OPTIONS"));
  setWindowTitle(QStringLiteral("Info über vexo"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);

  const DialogUnits du(font());
  setFixedSize(du.Size(212, 101));

  auto place = [&du](QWidget* control, const char* id, const QString& accessible_name, int x, int y,
                     int w, int h) {
    control->setObjectName(QLatin1String(id));
    control->setAccessibleName(accessible_name);
    control->setGeometry(du.Rect(x, y, w, h));
  };

  auto* icon = new QLabel(this);
  place(icon, "IDC_STATIC_ICON", QStringLiteral("Programmsymbol"), 5, 5, 20, 20);
  // The icon keeps its natural size, as a static icon does, unless the cell is smaller.
  const int side = std::min({32, icon->width(), icon->height()});
  icon->setPixmap(AppIcon().pixmap(QSize(side, side)));
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto text = [&](const char* id, const QString& content, int y) {
    auto* label = new QLabel(content, this);
    place(label, id, content, 35, y, 150, 20);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
  };
  text("IDC_STATIC_VERSION",
       QStringLiteral("vexo, Tempalor, Version 20030805\nProgramm zum Setzen von Datei-Timestamps"),
       5);
  text("IDC_STATIC_NOTICE", QStringLiteral("Copyright © 2003 morvane\nwww.morvane.example"), 30);

  auto* line = new QFrame(this);
  place(line, "IDC_STATIC_LINE", QStringLiteral("Trennlinie"), 5, 55, 204, 1);
  line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  line->setLineWidth(1);
  line->setFixedHeight(std::max(line->height(), 2));

  auto check = [&](const char* id, const QString& label, const QString& name, int y) {
    auto* box = new TwoStateCheckBox(label, this);
    place(box, id, name, 10, y, 160, 10);
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
  };
  always_top_ = check("IDC_ALWAYS_TOP", QStringLiteral("&Fenster immer im Vordergrund halten"),
                      QStringLiteral("Fenster immer im Vordergrund halten"), 65);
  drag_warn_ = check("IDC_DRAG_WARN", QStringLiteral("&Warnung bei Wechsel in Drag && Drop-Modus"),
                     QStringLiteral("Warnung bei Wechsel in Drag & Drop-Modus"), 75);
  drag_set_ = check("IDC_DRAG_SET", QStringLiteral("&Drag && Drop-Modus permanent aktivieren"),
                    QStringLiteral("Drag & Drop-Modus permanent aktivieren"), 85);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  place(ok, "IDOK", QStringLiteral("OK"), 175, 80, 30, 15);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  setTabOrder(always_top_, drag_warn_);
  setTabOrder(drag_warn_, drag_set_);
  setTabOrder(drag_set_, ok);
}

}  // namespace tempalor::ui
