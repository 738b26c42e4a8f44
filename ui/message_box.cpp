#include "message_box.h"

#include <QMessageBox>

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
