// The main window: file list, current and new date and time, the switches and the commands.
#pragma once

#include <QDialog>
#include <QItemSelection>
#include <cstdint>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/file_system.h"

class QLineEdit;
class QListView;
class QMenu;
class QPushButton;

namespace tempalor::ui {

class FileListModel;

// The context-menu command that opens the options dialog.
inline constexpr unsigned IDM_INFO = 16;

class CMainDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CMainDialog(FileSystem& file_system = RealFileSystem(),
                       const Clock& clock = SystemClock(), QWidget* parent = nullptr);
  ~CMainDialog() override;

  // The session's settings: set before the run, read back after it, whichever way it ended.
  std::vector<std::string> CommandLineFiles;  // bytes, in the list's order; never stored
  QString LastTime;
  QString LastDate;
  std::int32_t SetDate = 0;
  std::int32_t SetTime = 0;
  std::int32_t DragSet = 0;
  std::int32_t DragWarn = 0;
  std::int32_t AlwaysTop = 0;
  QString WindowPos;

  int DoModal();

  // Runs once, before the window is first shown, by whichever way it is shown.
  void setVisible(bool visible) override;

  void UpdateCommandStates();
  void ApplyTopmost();
  void UpdateDragDropMode();
  bool ShowFileTimes(const std::string& entry);
  // False when a failed write ended the run; the caller's own steps after it do not run.
  bool ApplyTimestamps();

  void NormaliseNewDate();
  void NormaliseNewTime();
  void CopyCurrentDate();
  void CopyCurrentTime();

  void OnSelectFiles();
  void OnDropFiles(std::vector<std::string> names);
  void OnSelChangeFileList();
  void OnDblClkFileList();
  void OnSysCommand(unsigned id, std::intptr_t param);

  // The list's entries, as bytes in list order.
  const std::vector<std::string>& FileListEntries() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class StatusOutlet;

  void SetStatusLine(const QString& text);
  void CreateControls();
  void DoDataExchange();
  void ConnectEvents();
  void OnInitDialog();
  void RestoreWindowPosition();
  void OnEnterKey();
  void OnListSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void SelectFirstEntry();
  QPushButton* Button(const char* id) const;

  FileSystem& file_system_;
  const Clock& clock_;
  bool initialised_ = false;
  bool selecting_ = false;  // a selection the program makes raises no selection change
  bool drag_has_files_ = false;
  FileListModel* file_list_model_ = nullptr;
  QMenu* system_menu_ = nullptr;

  // Bound controls, in the order of the bindings.
  QPushButton* drag_drop_ = nullptr;
  QLineEdit* cur_time_ = nullptr;
  QLineEdit* cur_date_ = nullptr;
  QLineEdit* new_time_ = nullptr;
  QLineEdit* new_date_ = nullptr;
  QPushButton* set_time_ = nullptr;
  QPushButton* set_date_ = nullptr;
  QListView* file_list_ = nullptr;
  QLineEdit* status_line_ = nullptr;
};

}  // namespace tempalor::ui
