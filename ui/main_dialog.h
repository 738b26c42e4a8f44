// The main window in Qt: its widgets, events and drawing. Every rule is the presenter's; this
// class turns Qt's events into the presenter's calls and the view's calls into widget changes.
#pragma once

#include <QDialog>
#include <QItemSelection>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/file_system.h"
#include "logic/dialog_view.h"
#include "logic/main_presenter.h"
#include "logic/resource_ids.h"
#include "logic/session_settings.h"

class QListView;
class QMenu;

namespace tempalor::ui {

class DialogControls;
class FileListModel;

using logic::IDM_INFO;

// The session's settings are part of the dialog: set before the run, read back after it,
// whichever way it ended.
class CMainDialog : public QDialog, public logic::SessionSettings, private logic::MainView {
  Q_OBJECT

 public:
  explicit CMainDialog(FileSystem& file_system = RealFileSystem(),
                       const Clock& clock = SystemClock(), QWidget* parent = nullptr);
  ~CMainDialog() override;

  int DoModal();

  // Runs the start-up once, before the window is first shown, by whichever way it is shown.
  void setVisible(bool visible) override;

  logic::MainPresenter& Presenter() { return presenter_; }

  // The list's entries, as bytes in list order.
  const EntryList& FileListEntries() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The view.
  logic::DialogView& Controls() override;
  const logic::DialogView& Controls() const override;
  void SetTitle(std::string_view title) override;
  void SetTopmost(bool topmost) override;
  bool MoveWindow(int left, int top) override;
  void CentreWindow() override;
  WindowRect FrameRect() const override;
  bool IsMinimisedOrMaximised() const override;
  void AddSystemMenuEntry(unsigned command, std::string_view text) override;
  void SetListEntries(EntryList entries) override;
  const EntryList& ListEntries() const override;
  int ListSelection() const override;
  void SetListSelection(int index) override;
  void RepaintNow(int id) override;
  void ShowMessage(logic::MessageIcon icon, std::string_view caption,
                   std::string_view text) override;
  std::optional<std::vector<std::string>> ChooseFiles(std::string_view title) override;
  void RunOptionsDialog(logic::OptionValues& values) override;

  void ConnectEvents();
  void OnListSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

  std::unique_ptr<DialogControls> controls_;
  logic::MainPresenter presenter_;
  bool initialised_ = false;
  bool selecting_ = false;  // a selection the program makes raises no selection change
  FileListModel* file_list_model_ = nullptr;
  QListView* file_list_ = nullptr;
  QMenu* system_menu_ = nullptr;
};

}  // namespace tempalor::ui
