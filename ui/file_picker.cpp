#include "file_picker.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

#include "res/strings.h"
#include "ui/window_locale.h"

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

// Qt's file model writes sizes and times in the process's locale; these columns are written
// again in the dialog's, so that they read as the rest of it does.
class LocalColumns final : public QIdentityProxyModel {
 public:
  LocalColumns(const QLocale& locale, QObject* parent)
      : QIdentityProxyModel(parent), locale_(locale) {}

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
      case kSizeColumn:
        return files->isDir(source) ? QString() : locale_.formattedDataSize(files->size(source));
      case kTimeColumn:
        return locale_.toString(files->lastModified(source), QLocale::ShortFormat);
      default:
        return QIdentityProxyModel::data(index, role);
    }
  }

  static constexpr int kSizeColumn = 1;
  static constexpr int kTypeColumn = 2;
  static constexpr int kTimeColumn = 3;

 private:
  QLocale locale_;
};

// Qt sizes the columns for short English texts, and the dialog for its own; German sizes, times
// and types are longer. Widths a person has set, which Qt keeps, are not narrowed.
void WidenColumns(QTreeView& view, const QLocale& locale) {
  QHeaderView* header = view.header();
  const QFontMetrics metrics = view.fontMetrics();
  const int padding = 3 * metrics.averageCharWidth();
  const std::pair<int, QString> longest[] = {
      {LocalColumns::kSizeColumn, locale.formattedDataSize(qint64(1023) << 30)},
      {LocalColumns::kTypeColumn, QStringLiteral("Einfaches Textdokument")},
      {LocalColumns::kTimeColumn,
       locale.toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59)), QLocale::ShortFormat)},
  };
  for (const auto& [column, text] : longest) {
    const int wanted =
        std::max(metrics.horizontalAdvance(text), header->sectionSizeHint(column)) + padding;
    if (wanted > header->sectionSize(column)) header->resizeSection(column, wanted);
  }
}

// Once the dialog is laid out, just before it shows: as wide as its columns need, within the
// screen.
class FitColumns final : public QObject {
 public:
  FitColumns(QTreeView& view, QWidget& dialog) : QObject(&dialog), view_(view) {
    dialog.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto& dialog = static_cast<QWidget&>(*watched);
    const int missing = view_.header()->length() - view_.viewport()->width();
    if (missing > 0) {
      const QScreen* screen = dialog.screen();
      const int room =
          screen != nullptr ? screen->availableGeometry().width() : dialog.width() + missing;
      dialog.resize(std::max(dialog.width(), std::min(dialog.width() + missing, room)),
                    dialog.height());
    }
    dialog.removeEventFilter(this);
    return false;
  }

 private:
  QTreeView& view_;
};

}  // namespace

void FilePicker::Configure(QFileDialog& dialog, const QString& title) {
  dialog.setWindowTitle(title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // "*.*" means every file here, also one without a dot; the dialog is told "*" and shows
  // the filter's own name.
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  dialog.setNameFilter(FilterName() + QStringLiteral(" (*)"));
  // Qt's own dialog speaks the window's language whatever the process's locale is; the
  // desktop's dialog, where one is used, speaks the desktop's.
  const QLocale german = WindowLocale();
  dialog.setLocale(german);
  dialog.setProxyModel(new LocalColumns(german, &dialog));
  if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    WidenColumns(*view, german);
    new FitColumns(*view, dialog);
  }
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
