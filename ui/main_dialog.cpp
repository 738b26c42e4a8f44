#include "main_dialog.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "core/batch.h"
#include "core/date_time_entry.h"
#include "core/file_status.h"
#include "core/stored_values.h"
#include "res/strings.h"
#include "ui/app_icon.h"
#include "ui/application_name.h"
#include "ui/dialog_units.h"
#include "ui/file_list_model.h"
#include "ui/file_picker.h"
#include "ui/message_box.h"
#include "ui/options_dialog.h"
#include "ui/uri_list.h"

namespace tempalor::ui {
namespace {

QString Text(int id) {
  return QString::fromUtf8(LoadString(id));
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::vector<std::string>> DroppedFiles(const QMimeData* mime) {
  static const QString kUriList = QStringLiteral("text/uri-list");
  if (mime == nullptr || !mime->hasFormat(kUriList)) return std::nullopt;
  const QByteArray bytes = mime->data(kUriList);
  return LocalPathsFromUriList(std::string_view(bytes.constData(), bytes.size()));
}

// Files are only read from a drop, never taken away: a move offered by the source is
// answered as a copy, so the source does not delete anything.
bool AcceptAsCopy(QDropEvent* event) {
  if (!(event->possibleActions() & Qt::CopyAction)) return false;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

// Shows the batch's lines in the status line. The run takes no input, so the line is
// repainted on the spot, at most every 50 ms; the last line always stands at the end.
class CMainDialog::StatusOutlet final : public BatchOutlet {
 public:
  explicit StatusOutlet(CMainDialog& dialog) : dialog_(dialog) {}

  void ShowEntry(std::string_view entry, FileClass file_class, const FileStatus& status) override {
    entry_ = entry;
    file_class_ = file_class;
    status_ = status;
    pending_ = true;
    if (!since_paint_.isValid() || since_paint_.elapsed() >= 50) {
      Flush();
      dialog_.status_line_->repaint();
      since_paint_.start();
    }
  }

  void ShowError(const std::string& text) override {
    Flush();
    MessageBox::Show(&dialog_, MessageIcon::Error, ApplicationName(), FromUtf8(text));
  }

  void Flush() {
    if (!pending_) return;
    pending_ = false;
    dialog_.SetStatusLine(FromUtf8(ComposeBatchLine(entry_, file_class_, status_)));
  }

 private:
  CMainDialog& dialog_;
  QElapsedTimer since_paint_;
  bool pending_ = false;
  std::string_view entry_;
  FileClass file_class_ = FileClass::Plain;
  FileStatus status_;
};

CMainDialog::CMainDialog(FileSystem& file_system, const Clock& clock, QWidget* parent)
    : QDialog(parent), file_system_(file_system), clock_(clock) {
  CreateControls();
  DoDataExchange();
  ConnectEvents();
}

CMainDialog::~CMainDialog() = default;

int CMainDialog::DoModal() {
  return exec();
}

// Template IDD_MAIN: 240 x 130 dialog units, controls in tab order.
void CMainDialog::CreateControls() {
  setObjectName(QStringLiteral("IDD_MAIN"));
  setWindowTitle(Text(IDS_TITLE));
  // A main window of its own, not a dialog of some other window: window managers give it a
  // taskbar entry and a minimise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setAcceptDrops(true);
  setSizeGripEnabled(false);

  const DialogUnits du(font());
  setFixedSize(du.Size(240, 130));

  auto place = [&du](QWidget* control, const char* id, const QString& accessible_name, int x, int y,
                     int w, int h) {
    control->setObjectName(QLatin1String(id));
    control->setAccessibleName(accessible_name);
    control->setGeometry(du.Rect(x, y, w, h));
  };
  auto edit = [&](const char* id, const QString& name, int x, int y, int w, int h, bool read_only) {
    auto* field = new QLineEdit(this);
    place(field, id, name, x, y, w, h);
    field->setReadOnly(read_only);
    // Read-only fields take a click (to select and copy) but are no tab stops.
    field->setFocusPolicy(read_only ? Qt::ClickFocus : Qt::StrongFocus);
    // Drops over a field are files for the window, not text for the field.
    field->setAcceptDrops(false);
    return field;
  };
  auto button = [&](const char* id, const QString& text, const QString& name, int x, int y, int w,
                    int h) {
    auto* b = new QPushButton(text, this);
    place(b, id, name, x, y, w, h);
    return b;
  };
  auto toggle = [&](const char* id, const QString& text, const QString& name, int x, int y, int w,
                    int h) {
    QPushButton* b = button(id, text, name, x, y, w, h);
    b->setCheckable(true);
    // Enter on a switch is not a click; it goes to the hidden default button.
    b->setAutoDefault(false);
    return b;
  };

  auto* list = new QListView(this);
  place(list, "IDC_FILE_LIST", QStringLiteral("Dateiliste"), 0, 0, 240, 87);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setUniformItemSizes(true);
  list->setAcceptDrops(false);  // drops on the list are the window's
  list->setFocusPolicy(Qt::StrongFocus);
  file_list_model_ = new FileListModel(this);
  list->setModel(file_list_model_);

  // The status line has no border of its own but a thin sunken edge around it.
  auto* status_edge = new QFrame(this);
  status_edge->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  status_edge->setLineWidth(1);
  status_edge->setGeometry(du.Rect(0, 87, 240, 10));
  auto* status = new QLineEdit(status_edge);
  place(status, "IDC_STATUS_LINE", QStringLiteral("Statuszeile"), 0, 0, 0, 0);
  status->setGeometry(status_edge->contentsRect());
  status->setReadOnly(true);
  status->setFrame(false);
  status->setFocusPolicy(Qt::ClickFocus);
  status->setAcceptDrops(false);

  edit("IDC_CUR_DATE", QStringLiteral("Aktuelles Datum"), 0, 100, 45, 12, true);
  button("IDC_COPY_DATE", QStringLiteral("-->"), QStringLiteral("Aktuelles Datum übernehmen"), 50,
         100, 15, 12);
  edit("IDC_NEW_DATE", QStringLiteral("Neues Datum"), 70, 100, 45, 12, false);
  toggle("IDC_SET_DATE", QStringLiteral("&Datum"), QStringLiteral("Datum setzen"), 120, 100, 35,
         12);
  edit("IDC_CUR_TIME", QStringLiteral("Aktuelle Zeit"), 0, 116, 45, 12, true);
  button("IDC_COPY_TIME", QStringLiteral("-->"), QStringLiteral("Aktuelle Zeit übernehmen"), 50,
         116, 15, 12);
  edit("IDC_NEW_TIME", QStringLiteral("Neue Zeit"), 70, 116, 45, 12, false);
  toggle("IDC_SET_TIME", QStringLiteral("&Zeit"), QStringLiteral("Zeit setzen"), 120, 116, 35, 12);
  toggle("IDC_DRAGDROP", QStringLiteral("D&rag&&Drop"), QStringLiteral("Drag-and-Drop-Modus"), 160,
         114, 40, 15);
  button("IDC_START", QStringLiteral("&Start!"), QStringLiteral("Start"), 200, 114, 40, 15);
  QPushButton* enter =
      button("IDC_ENTER", QStringLiteral("<-'"), QStringLiteral("Eingabe"), 190, 40, 45, 25);
  enter->setDefault(true);
  enter->hide();
  button("IDC_SELECT_FILES", QStringLiteral("Dateien &auswählen..."),
         QStringLiteral("Dateien auswählen"), 160, 100, 80, 12);

  // The tab order is the template's order.
  QWidget* previous = nullptr;
  for (const char* id : {"IDC_FILE_LIST", "IDC_COPY_DATE", "IDC_NEW_DATE", "IDC_SET_DATE",
                         "IDC_COPY_TIME", "IDC_NEW_TIME", "IDC_SET_TIME", "IDC_DRAGDROP",
                         "IDC_START", "IDC_ENTER", "IDC_SELECT_FILES"}) {
    QWidget* control = findChild<QWidget*>(QLatin1String(id));
    if (previous != nullptr) setTabOrder(previous, control);
    previous = control;
  }
}

// The control bindings.
void CMainDialog::DoDataExchange() {
  auto bind = [this](auto*& member, const char* id) {
    using Control = std::remove_pointer_t<std::remove_reference_t<decltype(member)>>;
    member = findChild<Control*>(QLatin1String(id));
    Q_ASSERT(member != nullptr);
  };
  bind(drag_drop_, "IDC_DRAGDROP");
  bind(cur_time_, "IDC_CUR_TIME");
  bind(cur_date_, "IDC_CUR_DATE");
  bind(new_time_, "IDC_NEW_TIME");
  bind(new_date_, "IDC_NEW_DATE");
  bind(set_time_, "IDC_SET_TIME");
  bind(set_date_, "IDC_SET_DATE");
  bind(file_list_, "IDC_FILE_LIST");
  bind(status_line_, "IDC_STATUS_LINE");
}

// The event table. Drops, Enter, closing and the context menu arrive as events of the window.
void CMainDialog::ConnectEvents() {
  connect(file_list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CMainDialog::OnListSelectionChanged);
  connect(file_list_, &QListView::doubleClicked, this, &CMainDialog::OnDblClkFileList);
  connect(Button("IDC_ENTER"), &QPushButton::clicked, this, &CMainDialog::OnEnterKey);
  connect(Button("IDC_START"), &QPushButton::clicked, this, &CMainDialog::ApplyTimestamps);
  connect(Button("IDC_COPY_DATE"), &QPushButton::clicked, this, &CMainDialog::CopyCurrentDate);
  connect(Button("IDC_COPY_TIME"), &QPushButton::clicked, this, &CMainDialog::CopyCurrentTime);
  connect(drag_drop_, &QPushButton::clicked, this, &CMainDialog::UpdateDragDropMode);
  connect(set_date_, &QPushButton::clicked, this, &CMainDialog::UpdateCommandStates);
  connect(set_time_, &QPushButton::clicked, this, &CMainDialog::UpdateCommandStates);
  new_date_->installEventFilter(this);  // focus-out: NormaliseNewDate
  new_time_->installEventFilter(this);  // focus-out: NormaliseNewTime
  connect(Button("IDC_SELECT_FILES"), &QPushButton::clicked, this, &CMainDialog::OnSelectFiles);
}

QPushButton* CMainDialog::Button(const char* id) const {
  return findChild<QPushButton*>(QLatin1String(id));
}

void CMainDialog::setVisible(bool visible) {
  if (visible && !initialised_) {
    initialised_ = true;
    const QPoint before = pos();
    OnInitDialog();
    // A window that was not placed is centred on the free area of its screen.
    if (pos() == before) {
      // The frame is known once the window exists.
      winId();
      const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
      if (where != nullptr) {
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameGeometry().size(),
                                 where->availableGeometry())
                 .topLeft());
      }
    }
  }
  QDialog::setVisible(visible);
}

void CMainDialog::OnInitDialog() {
  // 1. The controls were created and bound with the dialog.
  // 2. The entry for the options dialog, unless its text is empty.
  if (const QString info = Text(IDS_INFO_MENU); !info.isEmpty()) {
    system_menu_ = new QMenu(this);
    system_menu_->setObjectName(QStringLiteral("SystemMenu"));
    system_menu_->setSeparatorsCollapsible(false);
    system_menu_->addSeparator();
    QAction* entry = system_menu_->addAction(info);
    entry->setData(IDM_INFO);
    connect(system_menu_, &QMenu::triggered, this,
            [this](QAction* action) { OnSysCommand(action->data().toUInt(), 0); });
  }
  // 3.
  setWindowIcon(AppIcon());
  // 4., 5.
  ApplyTopmost();
  RestoreWindowPosition();
  // 6. Setting a check state is no click.
  drag_drop_->setChecked(DragSet != 0);
  set_date_->setChecked(SetDate != 0);
  set_time_->setChecked(SetTime != 0);
  // 7.
  new_date_->setText(LastDate);
  new_time_->setText(LastTime);
  // 8. - 10.
  UpdateDragDropMode();
  UpdateCommandStates();
  NormaliseNewDate();
  NormaliseNewTime();
  // 11. Listed but not selected; the first one's times are shown.
  for (const std::string& file : CommandLineFiles) file_list_model_->AddEntry(file);
  if (!CommandLineFiles.empty()) ShowFileTimes(FileListEntries().front());
  // 12.
  file_list_->setFocus(Qt::OtherFocusReason);
}

void CMainDialog::UpdateCommandStates() {
  QPushButton* start = Button("IDC_START");
  if (set_date_->isChecked() || set_time_->isChecked()) {
    drag_drop_->setEnabled(true);
    // With an empty list Start keeps whatever state it had.
    if (file_list_model_->rowCount() > 0) start->setEnabled(true);
  } else {
    drag_drop_->setEnabled(false);
    start->setEnabled(false);
  }
  new_date_->setEnabled(set_date_->isChecked());
  new_time_->setEnabled(set_time_->isChecked());
}

void CMainDialog::ApplyTopmost() {
  Qt::WindowFlags flags = windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, AlwaysTop != 0);
  if (flags == windowFlags()) return;
  if (QWindow* window = windowHandle()) {
    // setWindowFlags would hide the window, and hiding a running dialog ends it.
    overrideWindowFlags(flags);
    window->setFlags(flags);
  } else {
    setWindowFlags(flags);
  }
}

void CMainDialog::RestoreWindowPosition() {
  const auto rect = ParseWindowPos(WindowPos.toStdString());
  if (!rect) return;
  // Wayland lets no program place its windows.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  // The corner is taken as stored, without checking it against the screens.
  move(rect->left, rect->top);
  raise();
}

void CMainDialog::UpdateDragDropMode() {
  QString title;
  if (drag_drop_->isChecked()) {
    if (DragWarn != 0) {
      MessageBox::Show(this, MessageIcon::Warning, ApplicationName(), Text(IDS_DRAG_WARNING));
    }
    title = Text(IDS_TITLE_DRAGDROP);
  } else {
    title = Text(IDS_TITLE);
  }
  setWindowTitle(title);
}

bool CMainDialog::ShowFileTimes(const std::string& entry) {
  const auto status = file_system_.GetStatus(entry);
  if (!status) return false;
  const ShownTimes shown = ComposeShownTimes(*status);
  cur_date_->setText(FromUtf8(shown.date));
  cur_time_->setText(FromUtf8(shown.time));
  SetStatusLine(FromUtf8(shown.status_line));
  return true;
}

void CMainDialog::SetStatusLine(const QString& text) {
  status_line_->setText(text);
  // A long line shows its beginning, where the path starts.
  status_line_->setCursorPosition(0);
}

bool CMainDialog::ApplyTimestamps() {
  const bool set_date = set_date_->isChecked();
  const bool set_time = set_time_->isChecked();
  if (!set_date && !set_time) return true;
  const std::string date_text = set_date ? new_date_->text().toStdString() : std::string();
  const std::string time_text = set_time ? new_time_->text().toStdString() : std::string();
  StatusOutlet outlet(*this);
  const BatchOutcome outcome =
      ::tempalor::ApplyTimestamps(BatchRequest{set_date, set_time, date_text, time_text},
                                  file_list_model_->Entries(), file_system_, outlet, clock_);
  outlet.Flush();
  return outcome != BatchOutcome::Failed;
}

void CMainDialog::NormaliseNewDate() {
  new_date_->setText(
      FromUtf8(FormatDateEntry(ParseDateEntry(new_date_->text().toStdString(), clock_))));
}

void CMainDialog::NormaliseNewTime() {
  new_time_->setText(FromUtf8(FormatTimeEntry(ParseTimeEntry(new_time_->text().toStdString()))));
}

void CMainDialog::CopyCurrentDate() {
  const QString current = cur_date_->text();
  if (current.isEmpty()) return;
  new_date_->setText(current);
  set_date_->setChecked(true);
  UpdateCommandStates();
  NormaliseNewDate();
}

void CMainDialog::CopyCurrentTime() {
  const QString current = cur_time_->text();
  if (current.isEmpty()) return;
  new_time_->setText(current);
  set_time_->setChecked(true);
  UpdateCommandStates();
  NormaliseNewTime();
}

// The hidden default button's click: Enter tidies the field being edited and leaves the
// focus where it was.
void CMainDialog::OnEnterKey() {
  QWidget* focus = focusWidget();
  if (focus == new_date_) NormaliseNewDate();
  if (focus == new_time_) NormaliseNewTime();
}

void CMainDialog::OnSelectFiles() {
  auto chosen = FilePicker::ChooseFiles(this, Text(IDS_SELECT_TITLE));
  if (!chosen) return;
  file_list_model_->ReplaceEntries(std::move(*chosen));
  SelectFirstEntry();
  OnSelChangeFileList();
}

void CMainDialog::OnDropFiles(std::vector<std::string> names) {
  file_list_model_->ReplaceEntries(std::move(names));
  SelectFirstEntry();
  OnSelChangeFileList();
  // A failed write ends the whole handler, as it ends the run.
  if (drag_drop_->isChecked() && !ApplyTimestamps()) return;
  UpdateCommandStates();
}

void CMainDialog::SelectFirstEntry() {
  if (file_list_model_->rowCount() > 0) {
    selecting_ = true;
    file_list_->setCurrentIndex(file_list_model_->index(0));
    selecting_ = false;
  }
  file_list_->setFocus(Qt::OtherFocusReason);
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
  OnSelChangeFileList();
}

void CMainDialog::OnSelChangeFileList() {
  const QModelIndexList selected = file_list_->selectionModel()->selectedIndexes();
  // Without a selection there is no name, and no name has a status.
  if (selected.isEmpty()) return;
  ShowFileTimes(FileListEntries()[static_cast<std::size_t>(selected.first().row())]);
}

void CMainDialog::OnDblClkFileList() {
  const QModelIndexList selected = file_list_->selectionModel()->selectedIndexes();
  if (selected.isEmpty()) return;
  const int index = selected.first().row();
  const std::string& entry = FileListEntries()[static_cast<std::size_t>(index)];
  const auto status = file_system_.GetStatus(entry);
  if (!status) return;
  MessageBox::Show(this, MessageIcon::Information,
                   FromUtf8(ComposeInfoBoxCaption(index, file_list_model_->rowCount())),
                   FromUtf8(ComposeInfoBoxText(entry, *status)));
}

void CMainDialog::OnSysCommand(unsigned id, std::intptr_t /*param*/) {
  // Moving, minimising and closing belong to the window manager here; only the program's
  // own commands arrive.
  if ((id & 0xFFF0) != IDM_INFO) return;
  COptionsDialog options(this);
  options.AlwaysTop = AlwaysTop;
  options.DragSet = DragSet;
  options.DragWarn = DragWarn;
  options.DoModal();
  // Whichever way it closed: the values come back and are applied at once.
  AlwaysTop = options.AlwaysTop;
  DragSet = options.DragSet;
  DragWarn = options.DragWarn;
  ApplyTopmost();
  drag_drop_->setChecked(DragSet != 0);
  UpdateDragDropMode();
}

const std::vector<std::string>& CMainDialog::FileListEntries() const {
  return file_list_model_->Entries();
}

void CMainDialog::closeEvent(QCloseEvent* event) {
  if (!isMinimized() && !isMaximized()) {
    const QRect frame = frameGeometry();
    LastDate = new_date_->text();
    LastTime = new_time_->text();
    SetDate = set_date_->isChecked() ? 1 : 0;
    SetTime = set_time_->isChecked() ? 1 : 0;
    WindowPos = QString::fromStdString(FormatWindowPos(
        {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()}));
  }
  QDialog::closeEvent(event);
}

void CMainDialog::keyPressEvent(QKeyEvent* event) {
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // Every control that does not take Enter itself hands it to the hidden default button,
    // so Enter never closes the window.
    Button("IDC_ENTER")->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool CMainDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    // The field's own context menu leaves the focus where it is.
    if (watched == new_date_) NormaliseNewDate();
    if (watched == new_time_) NormaliseNewTime();
  }
  return QDialog::eventFilter(watched, event);
}

void CMainDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (system_menu_ != nullptr) system_menu_->exec(event->globalPos());
}

void CMainDialog::dragEnterEvent(QDragEnterEvent* event) {
  // Read once per drag: a drag of many files brings a long list with every move.
  drag_has_files_ = DroppedFiles(event->mimeData()).has_value();
  if (!drag_has_files_ || !AcceptAsCopy(event)) event->ignore();
}

void CMainDialog::dragMoveEvent(QDragMoveEvent* event) {
  if (!drag_has_files_ || !AcceptAsCopy(event)) event->ignore();
}

void CMainDialog::dropEvent(QDropEvent* event) {
  auto files = DroppedFiles(event->mimeData());
  if (!files || !AcceptAsCopy(event)) {
    event->ignore();
    return;
  }
  // The drop completes first, so the source is not kept waiting while files are changed
  // and boxes are open.
  QMetaObject::invokeMethod(
      this, [this, names = std::move(*files)]() mutable { OnDropFiles(std::move(names)); },
      Qt::QueuedConnection);
}

}  // namespace tempalor::ui
