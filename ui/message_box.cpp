#include "message_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTextLayout>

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

// The box lays its text out at most about half a screen wide and cuts what does not fit; a long
// file name has no blank to break at. Lines wider than that are broken where a word ends, or
// else at any character, so that all of a name shows.
QString WrapLongLines(const QString& text, const QFont& font, int width) {
  const QFontMetrics metrics(font);
  QStringList lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (metrics.horizontalAdvance(line) <= width) {
      lines << line;
      continue;
    }
    QTextLayout layout(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
      piece.setLineWidth(width);
      lines << line.mid(piece.textStart(), piece.textLength());
    }
    layout.endLayout();
  }
  return lines.join(QLatin1Char('\n'));
}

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
  QMessageBox box(ToQt(icon), caption, QString(), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);  // file names are never markup
  box.setText(WrapLongLines(text, box.font(), WrapWidth(parent, box.font())));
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
