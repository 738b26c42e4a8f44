// The file selection dialog behind a seam, like the message boxes: tests answer it instead of
// a person, and no dialog blocks them.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace tempalor::ui {

struct FilePickerRequest {
  QString title;
};

// Chosen paths as bytes; none when the dialog was cancelled.
using FilePickerAnswer = std::optional<std::vector<std::string>>;

class FilePicker {
 public:
  // A modal dialog for several existing files, every name shown.
  static FilePickerAnswer ChooseFiles(QWidget* parent, const QString& title);

  // Sets up a dialog the way ChooseFiles shows it; apart so that its settings can be checked.
  static void Configure(QFileDialog& dialog, const QString& title);

  // From here on the answer function stands in for the dialog.
  static void StartRecording(std::function<FilePickerAnswer(const FilePickerRequest&)> answer);
  static std::vector<FilePickerRequest> TakeRecords();
  static void StopRecording();
};

}  // namespace tempalor::ui
