#include "main_dialog.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSysInfo>
#include <QWindow>

#include "core/read_ahead.h"
#include "logic/dialog_template.h"
#include "logic/uri_list.h"
#include "ui/app_icon.h"
#include "ui/application_name.h"
#include "ui/dialog_controls.h"
#include "ui/file_list_model.h"
#include "ui/file_picker.h"
#include "ui/message_box.h"
#include "ui/options_dialog.h"

namespace tempalor::ui {

using logic::IDC_ENTER;
using logic::IDC_FILE_LIST;

namespace {

const QString& UriListFormat() {
  static const QString format = QStringLiteral("text/uri-list");
  return format;
}

// Read once, at the drop: a source may be slow to hand a long list over. Its bytes are let go
// here, before the list is sorted.
std::optional<EntryList> DroppedFiles(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasFormat(UriListFormat())) return std::nullopt;
  const QByteArray bytes = mime->data(UriListFormat());
  static const std::string host_name = QSysInfo::machineHostName().toStdString();
  return logic::LocalPathsFromUriList(std::string_view(bytes.constData(), bytes.size()), host_name);
}

// Files are only read from a drop, never taken away. A copy is taken as a copy. A drag that
// offers only a move is taken too, but the drop is then reported as not done, so that the
// source moves nothing and keeps its files.
bool AcceptDrag(QDropEvent* event) {
  if (event->mimeData() == nullptr || !event->mimeData()->hasFormat(UriListFormat())) {
    return false;
  }
  if (event->possibleActions() & Qt::CopyAction) {
    event->setDropAction(Qt::CopyAction);
  } else if (event->possibleActions() & Qt::MoveAction) {
    event->setDropAction(Qt::MoveAction);
  } else {
    return false;
  }
  event->accept();
  return true;
}

}  // namespace

CMainDialog::CMainDialog(FileSystem& file_system, const Clock& clock, QWidget* parent)
    : QDialog(parent),
      controls_(std::make_unique<DialogControls>(*this, logic::MainTemplate())),
      presenter_(*this, *this, file_system, clock, ApplicationName().toStdString()) {
  // The window's batch runs on workers while this thread shows what they did.
  presenter_.SetBatchWorkers(WindowWorkers());
  setWindowIcon(AppIcon());
  file_list_ = controls_->Widget<QListView>(IDC_FILE_LIST);
  file_list_model_ = new FileListModel(this);
  file_list_->setModel(file_list_model_);
  ConnectEvents();
}

CMainDialog::~CMainDialog() = default;

int CMainDialog::DoModal() {
  return exec();
}

// The event table. Drops, Enter, closing and the context menu arrive as events of the window.
void CMainDialog::ConnectEvents() {
  connect(file_list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CMainDialog::OnListSelectionChanged);
  connect(file_list_, &QListView::doubleClicked, this, [this] { presenter_.OnDblClkFileList(); });
  for (const logic::ControlTemplate& control : logic::MainTemplate().controls) {
    QWidget* widget = controls_->Widget(control.id);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      const int id = control.id;
      connect(button, &QPushButton::clicked, this, [this, id] { presenter_.OnCommand(id); });
    }
    // Focus-out of every control; the presenter knows which ones normalise.
    if (widget != nullptr) widget->installEventFilter(this);
  }
}

void CMainDialog::setVisible(bool visible) {
  if (visible && !initialised_) {
    initialised_ = true;
    presenter_.OnInitDialog();
  }
  QDialog::setVisible(visible);
}

const EntryList& CMainDialog::FileListEntries() const {
  return file_list_model_->Entries();
}

logic::DialogView& CMainDialog::Controls() {
  return *controls_;
}

const logic::DialogView& CMainDialog::Controls() const {
  return *controls_;
}

void CMainDialog::SetTitle(std::string_view title) {
  setWindowTitle(FromUtf8(title));
}

void CMainDialog::SetTopmost(bool topmost) {
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, topmost);
  if (flags == windowFlags()) return;
  if (QWindow* window = windowHandle()) {
    // setWindowFlags would hide the window, and hiding a running dialog ends it.
    overrideWindowFlags(flags);
    window->setFlags(flags);
  } else {
    setWindowFlags(flags);
  }
}

bool CMainDialog::MoveWindow(int left, int top) {
  // Wayland lets no program place its windows.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
  move(left, top);
  raise();
  return true;
}

void CMainDialog::CentreWindow() {
  // The frame is known once the window exists.
  winId();
  const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (where == nullptr) return;
  move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(),
                           where->availableGeometry())
           .topLeft());
}

WindowRect CMainDialog::FrameRect() const {
  const QRect frame = frameGeometry();
  return {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
}

bool CMainDialog::IsMinimisedOrMaximised() const {
  return isMinimized() || isMaximized();
}

void CMainDialog::AddSystemMenuEntry(unsigned command, std::string_view text) {
  if (system_menu_ == nullptr) {
    system_menu_ = new QMenu(this);
    system_menu_->setObjectName(QStringLiteral("SystemMenu"));
    system_menu_->setSeparatorsCollapsible(false);
    connect(system_menu_, &QMenu::triggered, this,
            [this](QAction* action) { presenter_.OnSysCommand(action->data().toUInt()); });
  }
  system_menu_->addSeparator();
  system_menu_->addAction(FromUtf8(text))->setData(command);
}

void CMainDialog::SetListEntries(EntryList entries) {
  file_list_model_->ReplaceEntries(std::move(entries));
}

const EntryList& CMainDialog::ListEntries() const {
  return file_list_model_->Entries();
}

int CMainDialog::ListSelection() const {
  const QModelIndexList selected = file_list_->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void CMainDialog::SetListSelection(int index) {
  selecting_ = true;
  file_list_->setCurrentIndex(file_list_model_->index(index));
  selecting_ = false;
}

void CMainDialog::RepaintNow(int id) {
  if (QWidget* widget = controls_->Widget(id)) widget->repaint();
}

void CMainDialog::ShowMessage(logic::MessageIcon icon, std::string_view caption,
                              std::string_view text) {
  MessageBox::Show(this, icon, FromUtf8(caption), FromUtf8(text));
}

std::optional<std::vector<std::string>> CMainDialog::ChooseFiles(std::string_view title) {
  return FilePicker::ChooseFiles(this, FromUtf8(title));
}

void CMainDialog::RunOptionsDialog(logic::OptionValues& values) {
  COptionsDialog options(this);
  static_cast<logic::OptionValues&>(options) = values;
  options.DoModal();
  values = options;
}

void CMainDialog::OnListSelectionChanged(const QItemSelection& /*selected*/,
                                         const QItemSelection& deselected) {
  if (selecting_) return;
  // One entry stays selected once there is one: Ctrl+click on it does not clear it.
  if (!file_list_->selectionModel()->hasSelection() && !deselected.isEmpty()) {
    selecting_ = true;
    file_list_->selectionModel()->select(deselected, QItemSelectionModel::Select);
    selecting_ = false;
    return;
  }
  presenter_.OnSelChangeFileList();
}

// While a box is open the window stays, whatever asks it to close.
void CMainDialog::closeEvent(QCloseEvent* event) {
  if (!presenter_.OnClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void CMainDialog::keyPressEvent(QKeyEvent* event) {
  // Escape would end the dialog under an open box.
  if (!presenter_.TakesInput()) return;
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // Every control that does not take Enter itself hands it to the hidden default button,
    // so Enter never closes the window.
    controls_->Widget<QPushButton>(IDC_ENTER)->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool CMainDialog::eventFilter(QObject* watched, QEvent* event) {
  // The field's own context menu leaves the focus where it is.
  if (event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    if (const int id = controls_->IdOf(watched); id != logic::kNoId) presenter_.OnKillFocus(id);
  }
  return QDialog::eventFilter(watched, event);
}

void CMainDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (system_menu_ != nullptr && presenter_.TakesInput()) system_menu_->exec(event->globalPos());
}

// The offered format decides, not the data: the list is read once, at the drop. While a box is
// open no drag is taken, so the source sees the drop refused.
void CMainDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (!presenter_.TakesInput() || !AcceptDrag(event)) event->ignore();
}

void CMainDialog::dragMoveEvent(QDragMoveEvent* event) {
  if (!presenter_.TakesInput() || !AcceptDrag(event)) event->ignore();
}

void CMainDialog::dropEvent(QDropEvent* event) {
  auto files =
      presenter_.TakesInput() && AcceptDrag(event) ? DroppedFiles(event->mimeData()) : std::nullopt;
  if (!files || event->dropAction() != Qt::CopyAction) event->ignore();
  if (!files) return;
  // The drop completes first, so the source is not kept waiting while files are changed
  // and boxes are open. Should a box have opened meanwhile, the presenter lets it go.
  QMetaObject::invokeMethod(
      this,
      [this, names = std::move(*files)]() mutable { presenter_.OnDropFiles(std::move(names)); },
      Qt::QueuedConnection);
}

}  // namespace tempalor::ui
