#include "file_picker.h"

#include <QFile>
#include <QFileDialog>

#include "res/strings.h"

namespace tempalor::ui {
namespace {

struct Recorder {
  bool active = false;
  std::function<FilePickerAnswer(const FilePickerRequest&)> answer;
  std::vector<FilePickerRequest> records;
};

Recorder& TheRecorder() {
  static Recorder recorder;
  return recorder;
}

// "Alle Dateien (*.*)|*.*||": the shown name and the pattern of the one filter.
QString FilterName() {
  const QString filter = QString::fromUtf8(LoadString(IDS_FILTER));
  return filter.section(QLatin1Char('|'), 0, 0);
}

}  // namespace

void FilePicker::Configure(QFileDialog& dialog, const QString& title) {
  dialog.setWindowTitle(title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // "*.*" means every file here, also one without a dot; the dialog is told "*" and shows
  // the filter's own name.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setNameFilter(FilterName() + QStringLiteral(" (*)"));
}

FilePickerAnswer FilePicker::ChooseFiles(QWidget* parent, const QString& title) {
  Recorder& recorder = TheRecorder();
  if (recorder.active) {
    recorder.records.push_back({title});
    return recorder.answer ? recorder.answer(recorder.records.back()) : std::nullopt;
  }
  QFileDialog dialog(parent);
  Configure(dialog, title);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> paths;
  for (const QString& file : dialog.selectedFiles())
    paths.push_back(QFile::encodeName(file).toStdString());
  return paths;
}

void FilePicker::StartRecording(std::function<FilePickerAnswer(const FilePickerRequest&)> answer) {
  Recorder& recorder = TheRecorder();
  recorder.active = true;
  recorder.answer = std::move(answer);
  recorder.records.clear();
}

std::vector<FilePickerRequest> FilePicker::TakeRecords() {
  return std::exchange(TheRecorder().records, {});
}

void FilePicker::StopRecording() {
  TheRecorder() = Recorder{};
}

}  // namespace tempalor::ui
