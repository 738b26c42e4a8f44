#include "message_box.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tempalor::ui {
namespace {

struct Recorder {
  bool active = false;
  std::function<void(const MessageRecord&)> on_show;
  std::vector<MessageRecord> records;
};

Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

QMessageBox::Icon ToQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      break;
  }
  return QMessageBox::Critical;
}

// The box's own label breaks lines only between words, and a long file name has no blank to
// break at: the box grows past the screen or cuts the name. This label breaks between words
// where it can and anywhere else where it must, while its text stays the text given, every
// character of it, for a screen reader and a copy.
class WrappedText final : public QLabel {
 public:
  WrappedText(const QString& text, int wrap_width, QWidget* parent)
      : QLabel(text, parent), wrap_width_(wrap_width) {
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }

  int heightForWidth(int width) const override {
    QTextLayout layout;
    return LayOut(layout, width - Margins().width()) + Margins().height();
  }

  QSize sizeHint() const override {
    const int width = std::min(NaturalWidth(), wrap_width_) + Margins().width();
    return {width, heightForWidth(width)};
  }

  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QTextLayout layout;
    const QRect area = contentsRect();
    LayOut(layout, area.width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, area.topLeft());
  }

 private:
  QSize Margins() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
  }

  // Lays the text out in lines of the width given; returns their height.
  int LayOut(QTextLayout& layout, int width) const {
    // Line breaks are kept as breaks of the layout, on the shown copy only.
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    qreal top = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max(width, 1));
      line.setPosition(QPointF(0, top));
      top += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(top));
  }

  int NaturalWidth() const {
    QTextLayout layout;
    LayOut(layout, std::numeric_limits<int>::max() / 2);
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
      widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    return static_cast<int>(std::ceil(widest));
  }

  int wrap_width_;
};

int WrapWidth(const QWidget* parent, const QFont& font) {
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  const int half_screen = screen != nullptr ? screen->availableGeometry().width() / 2 : 500;
  return qMax(QFontMetrics(font).averageCharWidth() * 20, qMin(half_screen, 500) - 40);
}

}  // namespace

void MessageBox::Show(QWidget* parent, MessageIcon icon, const QString& caption,
                      const QString& text) {
  Recorder& recorder = TheRecorder();
  if (recorder.active) {
    recorder.records.push_back({icon, caption, text});
    if (recorder.on_show) recorder.on_show(recorder.records.back());
    return;
  }
  QMessageBox box(ToQt(icon), caption, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);  // file names are never markup
  // The box keeps its text, for whoever asks it; only the label that shows it is replaced.
  auto* own = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (own != nullptr && box.layout() != nullptr) {
    auto* shown = new WrappedText(text, WrapWidth(parent, box.font()), &box);
    shown->setObjectName(QStringLiteral("MessageText"));
    // Qt's box copies its text on Windows only; here Ctrl+C or the label's menu copies it.
    auto* copy = new QAction(QStringLiteral("&Kopieren"), shown);
    copy->setShortcut(QKeySequence::Copy);
    QObject::connect(copy, &QAction::triggered, shown,
                     [text] { QGuiApplication::clipboard()->setText(text); });
    shown->addAction(copy);
    shown->setContextMenuPolicy(Qt::ActionsContextMenu);
    if (QLayoutItem* replaced = box.layout()->replaceWidget(own, shown)) {
      delete replaced;
      own->hide();
    } else {
      delete shown;
    }
  }
  box.exec();
}

void MessageBox::StartRecording(std::function<void(const MessageRecord&)> on_show) {
  Recorder& recorder = TheRecorder();
  recorder.active = true;
  recorder.on_show = std::move(on_show);
  recorder.records.clear();
}

std::vector<MessageRecord> MessageBox::TakeRecords() {
  return std::exchange(TheRecorder().records, {});
}

void MessageBox::StopRecording() {
  TheRecorder() = Recorder{};
}

}  // namespace tempalor::ui
