// The main window's file list, drops, the file picker, drag-and-drop mode and the options
// entry.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSysInfo>
#include <QTimer>
#include <QtTest>

#include "res/strings.h"
#include "support/controls.h"
#include "support/fake_file_system.h"
#include "support/file_uri.h"
#include "support/temp_dir.h"
#include "support/window_events.h"
#include "ui/application_name.h"
#include "ui/file_picker.h"
#include "ui/main_dialog.h"
#include "ui/message_box.h"
#include "ui/options_dialog.h"

using tempalor::testing::kAccessedFile;
using tempalor::testing::kCreatedFile;
using tempalor::testing::MTimeOf;
using tempalor::testing::TempDir;
using tempalor::ui::CMainDialog;
using tempalor::ui::COptionsDialog;
using tempalor::ui::FilePicker;
using tempalor::ui::FilePickerAnswer;
using tempalor::ui::FilePickerRequest;
using tempalor::ui::MessageBox;
using tempalor::ui::MessageIcon;
using tempalor::ui::MessageRecord;

using Entries = std::vector<std::string>;
Q_DECLARE_METATYPE(Entries)

namespace {

const QString kWarning = QStringLiteral(
    "Der Timestamp von per Drag-and-Drop\nin das Fenster gezogenen Dateien wird\n"
    "unmittelbar und unwiderruflich geändert!");

using tempalor::testing::Button;
using tempalor::testing::ChooseOptionsEntry;
using tempalor::testing::Control;
using tempalor::testing::DoubleClickRow;
using tempalor::testing::DragAndDrop;
using tempalor::testing::DropFiles;
using tempalor::testing::Edit;
using tempalor::testing::List;
using tempalor::testing::UriListOf;

// Gives -1 when nothing is selected, which is what CancelledPickerChangesNothing expects of a list
// filled from the command line.
int SelectedRow(QWidget& d) {
  const auto selected = List(d)->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

// Waits until the window is active, because QApplication::focusWidget() yields null while no
// window of the program has the focus. Tests that check the focus show the window through this;
// false means that the wait timed out.
bool ShowActive(QWidget& dialog) {
  dialog.show();
  dialog.activateWindow();
  return QTest::qWaitForWindowActive(&dialog);
}

// Three files whose modification times differ, so that the one shown can be told apart.
struct ThreeFiles {
  // Has to stay the first member: members are initialised in the order of declaration, and the
  // three names below call dir.MakeFile(). It is also destroyed last.
  TempDir dir;
  // The times of day are local: 1000000000 is 01:46:40 UTC, read as 03:46:40 in summer time, and
  // 1100000000 is 11:33:20 UTC, read as 12:33:20 in winter time.
  std::string a = dir.MakeFile("A.txt", "a", kCreatedFile);  // 05.08.2003 14:03:27
  std::string b = dir.MakeFile("b.txt", "b", 1000000000);    // 09.09.2001 03:46:40
  std::string c = dir.MakeFile("c.txt", "c", 1100000000);    // 09.11.2004 12:33:20
};

}  // namespace

// The pattern of the window tests: assign the public settings before show(), which puts them into
// effect (DragSet = 1 presses the toggle there), send events, then read the controls, the files'
// times and the recorded boxes. Qt Test runs init() and cleanup() around every slot and, for a
// slot with a _data function, around every row.
class FileListTest : public QObject {
  Q_OBJECT

 private slots:
  // While recording, a message box is noted instead of opened, so a test does not stall in a modal
  // loop and can ask TakeRecords() what would have been shown. Tests that need a real box switch
  // this off again.
  void init() { MessageBox::StartRecording(); }

  // Recordings and string overrides outlive a test's window, so they are reset here; Qt Test calls
  // this even after a failed check. The last line makes a window left behind fail the test that
  // leaked it rather than disturb the next one.
  void cleanup() {
    MessageBox::StopRecording();
    FilePicker::StopRecording();
    tempalor::ResetStringOverrides();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
  }

  void DropsAnywhereReachTheWindow() {
    CMainDialog dialog;
    QVERIFY(dialog.acceptDrops());
    // The window system hands a drag to the nearest widget that takes drops: no control may,
    // or a drop on it (text into a field, say) would not reach the window.
    for (QWidget* control : dialog.findChildren<QWidget*>()) {
      QVERIFY2(!control->acceptDrops(), qPrintable(control->objectName()));
    }
  }

  void DropSortsSelectsAndShowsTheFirst() {
    ThreeFiles files;
    CMainDialog dialog;
    // With a switch on, a drop in drag-and-drop mode would write. That gives the unchanged time
    // checked at the end its meaning.
    dialog.SetDate = 1;
    QVERIFY(ShowActive(dialog));
    // Dropped as b, a, c, so that neither the dropped order nor its reverse passes for the sorted
    // one.
    const auto mime(UriListOf({files.b, files.a, files.c}));
    QVERIFY(DragAndDrop(dialog, *mime));
    // ASCII letters without regard to case: A, b, c.
    QCOMPARE(dialog.FileListEntries(), (Entries{files.a, files.b, files.c}));
    QCOMPARE(SelectedRow(dialog), 0);
    QCOMPARE(QApplication::focusWidget(), List(dialog));
    QCOMPARE(Edit(dialog, "IDC_CUR_DATE")->text(), QStringLiteral("05.08.2003"));
    QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("14:03:27"));
    // Toggle up: nothing written.
    QCOMPARE(MTimeOf(files.b), 1000000000);
  }

  // The dropped name need not exist for the list to take it; no real file is put at risk.
  void OnlyLocalFilesMayBeDropped_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("actions");
    QTest::addColumn<bool>("entered");  // the drag is let in, by the offered format alone
    QTest::addColumn<bool>("taken");    // the drop reports a copy done
    QTest::addColumn<bool>("listed");
    // Offering both shows which one the window picks: the copy, since a completed move would
    // permit the source to delete its files.
    const int copy_move = Qt::CopyAction | Qt::MoveAction;
    // A file URI may name a host. The machine's own name counts as local, and the upper-case form
    // in the row below shows that case does not matter.
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    QTest::newRow("file") << "text/uri-list" << QByteArray("file:///no/such/dropped\r\n")
                          << copy_move << true << true << true;
    QTest::newRow("own host name, other case")
        << "text/uri-list"
        << "file://" + host.toUpper() + "/no/such/dropped\r\n"
        << copy_move << true << true << true;
    // The enter event is let in because only the format counts at that point; the host counts at
    // the drop, which is refused and leaves the list alone.
    QTest::newRow("other host") << "text/uri-list"
                                << QByteArray("file://elsewhere.example/no/such/dropped\r\n")
                                << copy_move << true << false << false;
    QTest::newRow("web page") << "text/uri-list" << QByteArray("https://example.org/\r\n")
                              << copy_move << true << false << false;
    // One address that is not a local file spoils the whole drop: the good name beside it is not
    // listed either.
    QTest::newRow("file and web page")
        << "text/uri-list" << QByteArray("file:///no/such/dropped\r\nhttps://example.org/\r\n")
        << copy_move << true << false << false;
    QTest::newRow("plain text") << "text/plain" << QByteArray("/no/such/dropped") << copy_move
                                << false << false << false;
    // Only offered as a move: the names are taken, but the drop is reported as not done, so
    // that the source deletes nothing.
    QTest::newRow("move only") << "text/uri-list" << QByteArray("file:///no/such/dropped\r\n")
                               << int(Qt::MoveAction) << true << false << true;
    // The format is right, but neither copy nor move is on offer, so the drag is refused on
    // entering.
    QTest::newRow("link only") << "text/uri-list" << QByteArray("file:///no/such/dropped\r\n")
                               << int(Qt::LinkAction) << false << false << false;
  }
  void OnlyLocalFilesMayBeDropped() {
    QFETCH(QString, format);
    QFETCH(QByteArray, data);
    QFETCH(int, actions);
    QFETCH(bool, entered);
    QFETCH(bool, taken);
    QFETCH(bool, listed);
    CMainDialog dialog;
    // Is in the list from the start, so a refused drop shows as this entry still being there
    // rather than as an empty list.
    dialog.CommandLineFiles = {"/before"};
    dialog.show();
    QMimeData mime;
    mime.setData(format, data);
    const QPoint at(5, 5);
    const Qt::DropActions offered(actions);
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    QCOMPARE(enter.isAccepted(), entered);
    // Qt passes moves and the drop on to the widget that accepted the enter event, so after a
    // refusal there is nothing further to send and the list is checked straight away.
    if (entered) {
      // Whatever it shows, the cursor never promises a move when a copy is offered.
      QCOMPARE(enter.dropAction(), (offered & Qt::CopyAction) ? Qt::CopyAction : Qt::MoveAction);
      QDragMoveEvent move(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&dialog, &move);
      QVERIFY(move.isAccepted());
      QDropEvent drop(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&dialog, &drop);
      QCOMPARE(drop.isAccepted(), taken);
      if (taken) QCOMPARE(drop.dropAction(), Qt::CopyAction);
      QCoreApplication::processEvents();  // the drop is handled once it has completed
    }
    QCOMPARE(dialog.FileListEntries(), listed ? Entries{"/no/such/dropped"} : Entries{"/before"});
  }

  void ADragReadsTheListOnceAtTheDrop() {
    // Counts how often the window asks the source for the list.
    class CountingMime final : public QMimeData {
     public:
      // QMimeData::hasFormat() and hasUrls() answer from this list, so the window can judge a drag
      // without fetching any data.
      QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
      mutable int reads = 0;

     protected:
      // QMimeData's data() and urls() both end up here, so a fetch is counted whichever of them
      // the window uses.
      QVariant retrieveData(const QString& format, QMetaType) const override {
        if (format != QLatin1String("text/uri-list")) return {};
        ++reads;
        return QByteArray("file:///no/such/dropped\r\n");
      }
    } mime;
    CMainDialog dialog;
    dialog.show();
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    QVERIFY(enter.isAccepted());
    // The pointer wanders from (5, 5) to (7, 7); a window that read the names on each move would
    // reach 3.
    for (int i = 0; i < 3; ++i) {
      QDragMoveEvent move(at + QPoint(i, i), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&dialog, &move);
      QVERIFY(move.isAccepted());
    }
    QCOMPARE(mime.reads, 0);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &drop);
    QCoreApplication::processEvents();
    // Counted after the deferred handling has run, so a second fetch there would show as 2.
    QCOMPARE(mime.reads, 1);
    QCOMPARE(dialog.FileListEntries(), Entries{"/no/such/dropped"});
  }

  void DropInDragDropModeChangesEveryFileAtOnce() {
    ThreeFiles files;
    CMainDialog dialog;
    // DragSet presses the toggle at the start, DragWarn = 0 leaves out its warning box, and
    // LastDate supplies the new date. SetTime is not touched, which is why the times of day are
    // kept.
    dialog.DragSet = 1;
    dialog.DragWarn = 0;
    dialog.SetDate = 1;
    dialog.LastDate = "24.12.2010";
    dialog.show();
    // Start off before the drop; the drop's closing UpdateCommandStates turns it on.
    Button(dialog, "IDC_START")->setEnabled(false);
    QVERIFY(DropFiles(dialog, {files.c, files.b, files.a}));
    // Dates changed, times of day kept (CET in December).
    const std::int64_t christmas = 1293148800 - 3600;  // 24.12.2010 00:00 CET
    // 14:03:27 is 50607 seconds, which gives 1293195807. The old time lay in summer time and the
    // new one lies in winter time: what stays is the local clock reading, not the time of day in
    // UTC.
    QCOMPARE(MTimeOf(files.a), christmas + 14 * 3600 + 3 * 60 + 27);
    QCOMPARE(MTimeOf(files.b), christmas + 3 * 3600 + 46 * 60 + 40);
    QCOMPARE(MTimeOf(files.c), christmas + 12 * 3600 + 33 * 60 + 20);
    // The current fields still show A's time before the change.
    QCOMPARE(Edit(dialog, "IDC_CUR_DATE")->text(), QStringLiteral("05.08.2003"));
    QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("14:03:27"));
    // The run goes through the sorted list, so c is its last entry, and the line keeps that
    // entry's old time.
    QCOMPARE(Edit(dialog, "IDC_STATUS_LINE")->text(),
             QString::fromStdString(files.c) + QStringLiteral(" 09.11.2004 12:33:20"));
    QVERIFY(Button(dialog, "IDC_START")->isEnabled());
    QVERIFY(MessageBox::TakeRecords().empty());
    // Selecting again shows the new time.
    List(dialog)->setCurrentIndex(List(dialog)->model()->index(1, 0));
    QCOMPARE(Edit(dialog, "IDC_CUR_DATE")->text(), QStringLiteral("24.12.2010"));
    QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("03:46:40"));
  }

  // A real box, open over the window: a drag offered meanwhile is refused, and Escape and
  // the close button leave the window as it is. Once the box is closed, drops are taken again.
  void WhileABoxIsOpenTheWindowTakesNoDrop() {
    ThreeFiles files;
    // The box has to be real here: a recorded one opens no modal loop and so blocks nothing.
    MessageBox::StopRecording();
    CMainDialog dialog;
    dialog.DragWarn = 1;
    dialog.SetDate = 1;
    dialog.LastDate = "24.12.2010";
    dialog.CommandLineFiles = {files.a};
    dialog.show();
    const auto mime(UriListOf({files.b}));
    bool box_seen = false;
    // Starts as true so that the check fails if the timer's function never gets as far as the
    // drop.
    bool dropped_while_open = true;
    // Armed before the click, because the click does not return until the box is closed. The zero
    // timer fires inside the box's own event loop, tries the drop, the key and the close there,
    // and ends the box with accept().
    QTimer::singleShot(0, &dialog, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      box_seen = true;
      dropped_while_open = DragAndDrop(dialog, *mime);
      QCoreApplication::processEvents();
      QTest::keyClick(&dialog, Qt::Key_Escape);
      dialog.close();
      QCoreApplication::processEvents();
      box->accept();
    });
    // Fallback for a failing run: after five seconds the open modal window is closed, so the test
    // ends in a failed check instead of hanging. With the dialog as context, the timer is dropped
    // if the window goes first.
    QTimer::singleShot(5000, &dialog, [] {
      if (QWidget* open = QApplication::activeModalWidget()) open->close();
    });
    // The toggle's warning is the box.
    QTest::mouseClick(Button(dialog, "IDC_DRAGDROP"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(box_seen);
    QVERIFY(!dropped_while_open);
    QCOMPARE(dialog.FileListEntries(), Entries{files.a});
    QCOMPARE(MTimeOf(files.a), kCreatedFile);
    QCOMPARE(MTimeOf(files.b), 1000000000);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tempalor - DRAG & DROP-MODUS"));
    // Closed: the same drop is taken and changes the file at once.
    QVERIFY(DragAndDrop(dialog, *mime));
    QCOMPARE(dialog.FileListEntries(), Entries{files.b});
    // Once more 1293145200 plus the 13600 seconds of 03:46:40, that is 1293158800.
    QCOMPARE(MTimeOf(files.b), 1293148800 - 3600 + 3 * 3600 + 46 * 60 + 40);  // 24.12.2010
  }

  // DragSet presses the toggle, and the two switches being off disable it without releasing it. A
  // drop then replaces the list, sorted as usual, and writes nothing.
  void DropInDragDropModeWithBothSwitchesOffOnlyFills() {
    ThreeFiles files;
    CMainDialog dialog;
    dialog.DragSet = 1;
    dialog.DragWarn = 0;
    dialog.show();
    QVERIFY(Button(dialog, "IDC_DRAGDROP")->isChecked());
    QVERIFY(!Button(dialog, "IDC_DRAGDROP")->isEnabled());
    QVERIFY(DropFiles(dialog, {files.b, files.a}));
    QCOMPARE(dialog.FileListEntries(), (Entries{files.a, files.b}));
    QCOMPARE(MTimeOf(files.a), kCreatedFile);
    QCOMPARE(MTimeOf(files.b), 1000000000);
    QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("14:03:27"));
    // The run did nothing: the line still shows the first file's times, no run's line.
    QVERIFY(Edit(dialog, "IDC_STATUS_LINE")->text().endsWith(QStringLiteral(" letzter Zugriff")));
    QVERIFY(!Button(dialog, "IDC_START")->isEnabled());
    QVERIFY(MessageBox::TakeRecords().empty());
  }

  void AFailedWriteInADropEndsTheDropThere() {
    // A fake lets one chosen path fail. "/d/b" is the middle of the sorted list, so the test can
    // tell apart the entry done before the failure, the failing one and the one that is never
    // reached.
    tempalor::testing::FakeFileSystem fs;
    tempalor::FileStatus status;
    status.m_btime = status.m_mtime = status.m_atime =
        tempalor::Timestamp::FromSeconds(kCreatedFile);
    for (const char* name : {"/d/a", "/d/b", "/d/c"}) fs.Add(name, status);
    fs.FailWrites("/d/b", EBUSY);
    CMainDialog dialog(fs);
    dialog.DragSet = 1;
    dialog.DragWarn = 0;
    dialog.SetDate = 1;
    dialog.LastDate = "24.12.2010";
    dialog.show();
    // Off before the drop: only the drop's closing UpdateCommandStates could turn it on.
    Button(dialog, "IDC_START")->setEnabled(false);
    QString line_while_box_open;
    // Replaces the recording begun in init() by one with a callback, which captures what the
    // status line shows at the moment the box comes up.
    MessageBox::StartRecording([&](const MessageRecord&) {
      line_while_box_open = Edit(dialog, "IDC_STATUS_LINE")->text();
    });
    QVERIFY(DropFiles(dialog, {"/d/c", "/d/b", "/d/a"}));

    const auto boxes = MessageBox::TakeRecords();
    QCOMPARE(boxes.size(), std::size_t{1});  // the failure, and no summary after it
    QCOMPARE(boxes[0].icon, MessageIcon::Error);
    QCOMPARE(boxes[0].caption, tempalor::ui::ApplicationName());
    // The text speaks of an unnamed file; the status line is where the user learns which entry it
    // was.
    QCOMPARE(boxes[0].text, QStringLiteral("Eine Zugriffsverletzung ist während des Zugriffs auf "
                                           "eine unbenannte Datei aufgetreten."));
    // The line names the entry that failed, with its time before the change.
    QCOMPARE(line_while_box_open, QStringLiteral("/d/b 05.08.2003 14:03:27"));
    QCOMPARE(Edit(dialog, "IDC_STATUS_LINE")->text(), line_while_box_open);
    // Written up to the failing entry, the rest untouched.
    QCOMPARE(fs.writes, (Entries{"/d/a", "/d/b"}));
    QVERIFY(fs.StatusOf("/d/a").m_mtime != status.m_mtime);
    QCOMPARE(fs.StatusOf("/d/c").m_mtime, status.m_mtime);
    // The drop's steps after the run did not run either.
    QVERIFY(!Button(dialog, "IDC_START")->isEnabled());
    QVERIFY(dialog.isVisible());
  }

  void ADroppedFolderIsListedShownAndCounted() {
    TempDir dir;
    const std::string folder = dir / "Ordner";
    QVERIFY(QDir().mkdir(QString::fromStdString(folder)));
    tempalor::testing::SetTimes(folder, kAccessedFile, kCreatedFile);
    CMainDialog dialog;
    dialog.SetDate = 1;
    dialog.show();
    QVERIFY(DropFiles(dialog, {folder}));
    QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("14:03:27"));
    DoubleClickRow(List(dialog), 0);
    auto boxes = MessageBox::TakeRecords();
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].icon, MessageIcon::Information);
    QCOMPARE(boxes[0].caption, QStringLiteral("1/1"));
    QCOMPARE(boxes[0].text.section(QLatin1Char('\n'), 0, 0),
             QStringLiteral("Verzeichnis kann nicht modifiziert werden! (%1)")
                 .arg(QString::fromStdString(folder)));
    // In drag-and-drop mode the batch passes it over and counts it.
    Button(dialog, "IDC_DRAGDROP")->setChecked(true);
    QVERIFY(DropFiles(dialog, {folder}));
    boxes = MessageBox::TakeRecords();
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].icon, MessageIcon::Error);
    QCOMPARE(boxes[0].caption, tempalor::ui::ApplicationName());
    QVERIFY(boxes[0].text.contains(QStringLiteral("Verzeichnisse: 1")));
    // The date switch is on, so a file in the folder's place would have changed.
    QCOMPARE(MTimeOf(folder), kCreatedFile);
  }

  void ANameThatIsNotUtf8IsShownAndWritten() {
    TempDir dir;
    // The literal is split after \xdf because a hex escape takes in every hex digit that follows,
    // and the next letter is an e. The bytes fc, df and ff do not form valid UTF-8 here, so a name
    // turned into text and back could no longer be relied on to find the file.
    const std::string odd = dir.MakeFile(
        "Gr\xfc\xdf"
        "e-\xff.txt",
        "x", kCreatedFile);
    CMainDialog dialog;
    dialog.DragSet = 1;
    dialog.DragWarn = 0;
    dialog.SetTime = 1;
    dialog.LastTime = "08:15:00";
    dialog.show();
    const auto mime(UriListOf({odd}));
    QVERIFY(DragAndDrop(dialog, *mime));
    QCOMPARE(dialog.FileListEntries(), Entries{odd});
    // Shown decoded, with the folder readable; kept and written as bytes.
    const QString shown = List(dialog)->model()->index(0, 0).data().toString();
    QVERIFY(shown.startsWith(QString::fromStdString(dir.path())));
    QVERIFY(shown.endsWith(QStringLiteral(".txt")));
    QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("14:03:27"));
    // Taking off 14:03:27 (50607 s) gives local midnight of the file's day, and 08:15:00 adds
    // 29700 s, so the file ends up 20907 s earlier on the same day.
    QCOMPARE(MTimeOf(odd), kCreatedFile - (14 * 3600 + 3 * 60 + 27) + (8 * 3600 + 15 * 60));
  }

  void SelectionAndDoubleClick() {
    ThreeFiles files;
    CMainDialog dialog;
    QVERIFY(ShowActive(dialog));
    // The fourth name does not exist. The next line makes sure that it is listed last, since the
    // rest of the test addresses it as row 3.
    QVERIFY(DropFiles(dialog, {files.a, files.b, files.c, "/zz/no/such/file"}));
    QCOMPARE(dialog.FileListEntries().ToVector().back(), std::string("/zz/no/such/file"));
    // Moving the selection by keyboard shows that file.
    QTest::keyClick(List(dialog), Qt::Key_Down);
    QCOMPARE(SelectedRow(dialog), 1);
    QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("03:46:40"));
    DoubleClickRow(List(dialog), 1);
    auto boxes = MessageBox::TakeRecords();
    QCOMPARE(boxes.size(), std::size_t{1});
    // Position and length of the list, counted from one: row 1 of four entries is "2/4".
    QCOMPARE(boxes[0].caption, QStringLiteral("2/4"));
    QCOMPARE(boxes[0].icon, MessageIcon::Information);
    const QStringList lines = boxes[0].text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QString::fromStdString(files.b));
    QCOMPARE(lines[1], QString());
    QVERIFY(lines[2].endsWith(QStringLiteral(" erstellt")));  // when the file was made
    QCOMPARE(lines[3], QStringLiteral("09.09.2001, 03:46:40 letzte Änderung"));
    QCOMPARE(lines[4], QStringLiteral("06.08.2003, 09:00:00 letzter Zugriff"));
    // An entry without a status shows nothing new and no box.
    QTest::keyClick(List(dialog), Qt::Key_End);
    QCOMPARE(SelectedRow(dialog), 3);
    QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("03:46:40"));
    DoubleClickRow(List(dialog), 3);
    QVERIFY(MessageBox::TakeRecords().empty());
    // Ctrl+click on the selected entry leaves it selected: the list always has one.
    const QRect last = List(dialog)->visualRect(List(dialog)->model()->index(3, 0));
    // visualRect() is in viewport coordinates, which is why the click goes to the viewport and not
    // to the list itself.
    QTest::mouseClick(List(dialog)->viewport(), Qt::LeftButton, Qt::ControlModifier, last.center());
    QCOMPARE(SelectedRow(dialog), 3);
  }

  // A real box: what it shows is what is looked at.
  void TheInformationBoxShowsAllOfALongName() {
    TempDir dir;
    std::string name;
    // Each round adds 13 characters, so the loop stops after sixteen rounds at 208. That is enough
    // to need more than one line and still below the 255 bytes that Linux file systems commonly
    // allow one name.
    for (int i = 0; name.size() < 208; ++i) name += "Urlaubsfoto-" + std::to_string(i % 10);
    name.resize(208);
    const std::string file = dir.MakeFile(name, "x", kCreatedFile);
    MessageBox::StopRecording();
    CMainDialog dialog;
    dialog.show();
    QVERIFY(DropFiles(dialog, {file}));
    // The first click of the double click opens nothing.
    const QRect row = List(dialog)->visualRect(List(dialog)->model()->index(0, 0));
    // Comes before the timers are armed: a box opened by this click would have nothing to close
    // it.
    QTest::mouseClick(List(dialog)->viewport(), Qt::LeftButton, {}, row.center());
    QString shown;
    int lines = 0;
    bool fits = false;
    // Fires inside the event loop of the box that the double click below opens, while the label
    // has its real size; the findings are kept in the locals for the checks afterwards.
    QTimer::singleShot(0, &dialog, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      auto* label = box->findChild<QLabel*>(QStringLiteral("MessageText"));
      if (label != nullptr) {
        shown = label->text();
        lines = label->height() / label->fontMetrics().lineSpacing();
        // heightForWidth() tells how high the wrapped text has to be at the label's width; a lower
        // label would cut off lines. The second condition keeps the box, frame included, within
        // the usable width of its screen.
        fits = label->height() >= label->heightForWidth(label->width()) &&
               box->frameGeometry().width() <= box->screen()->availableGeometry().width();
      }
      box->accept();
    });
    QTimer::singleShot(5000, &dialog, [] {
      if (QWidget* open = QApplication::activeModalWidget()) open->close();
    });
    QTest::mouseDClick(List(dialog)->viewport(), Qt::LeftButton, {}, row.center());
    // All of it, unbroken in the text, shown in lines within the box.
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.startsWith(QString::fromStdString(file) + QLatin1Char('\n')));
    // The text has five lines of its own (path, empty line, three times), so a sixth can only come
    // from wrapping.
    QVERIFY(lines > 5);  // the name took more than one line
    QVERIFY(fits);
  }

  void DoubleClickOnAnEmptyListDoesNothing() {
    CMainDialog dialog;
    dialog.show();
    QTest::mouseDClick(List(dialog)->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(MessageBox::TakeRecords().empty());
  }

  void CancelledPickerChangesNothing() {
    ThreeFiles files;
    // An answer without files stands for a cancelled picker.
    FilePicker::StartRecording([](const FilePickerRequest&) { return FilePickerAnswer(); });
    CMainDialog dialog;
    dialog.CommandLineFiles = {files.b};
    dialog.show();
    QTest::mouseClick(Button(dialog, "IDC_SELECT_FILES"), Qt::LeftButton);
    const auto asked = FilePicker::TakeRecords();
    QCOMPARE(asked.size(), std::size_t{1});
    QCOMPARE(asked[0].title, QStringLiteral("Dateien auswählen..."));
    QCOMPARE(dialog.FileListEntries(), Entries{files.b});
    // A list filled from the command line shows its first file but selects nothing; cancelling
    // must not change that either.
    QCOMPARE(SelectedRow(dialog), -1);
    QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("03:46:40"));
  }

  void ChosenFilesReplaceTheListWithoutReenabling() {
    ThreeFiles files;
    FilePicker::StartRecording([&](const FilePickerRequest&) {
      return FilePickerAnswer(Entries{files.c, files.a});
    });
    CMainDialog dialog;
    dialog.CommandLineFiles = {files.b};
    QVERIFY(ShowActive(dialog));
    // Both switches off disabled Start; one on again with the list... emptied is not possible,
    // so turn it on while Start is off: the picker does not re-evaluate it.
    QVERIFY(!Button(dialog, "IDC_START")->isEnabled());
    Button(dialog, "IDC_SET_DATE")->setChecked(true);
    QTest::mouseClick(Button(dialog, "IDC_SELECT_FILES"), Qt::LeftButton);
    QCOMPARE(dialog.FileListEntries(), (Entries{files.a, files.c}));
    QCOMPARE(SelectedRow(dialog), 0);
    QCOMPARE(QApplication::focusWidget(), List(dialog));
    QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("14:03:27"));
    // The date switch is now ticked and the list is filled, yet both controls stay as they were
    // before the picker opened.
    QVERIFY(!Button(dialog, "IDC_START")->isEnabled());
    QVERIFY(!Edit(dialog, "IDC_NEW_DATE")->isEnabled());
  }

  void PickerShowsEveryFile() {
    TempDir dir;
    // A name without a dot: taken as a pattern, "*.*" would hide it, so it shows that the filter
    // with that label lets such names through.
    dir.MakeFile("README");
    dir.MakeFile("a.txt");
    QFileDialog picker;
    FilePicker::Configure(picker, QStringLiteral("Dateien auswählen..."));
    // Qt's own dialog is built from widgets that can be looked up by object name, which a platform
    // dialog does not offer.
    picker.setOption(QFileDialog::DontUseNativeDialog, true);
    picker.setDirectory(QString::fromStdString(dir.path()));
    QCOMPARE(picker.fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(picker.acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(picker.windowTitle(), QStringLiteral("Dateien auswählen..."));
    picker.show();
    auto* filter = picker.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(filter != nullptr);
    QCOMPARE(filter->count(), 1);
    QCOMPARE(filter->currentText(), QStringLiteral("Alle Dateien (*.*)"));
    auto* view = picker.findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(view != nullptr);
    // The file system model reads the folder in the background, so the rows arrive some time after
    // show(); the macro retries until they are there or its time is up.
    QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 2);
    QStringList names;
    for (int i = 0; i < 2; ++i)
      names << view->model()->index(i, 0, view->rootIndex()).data().toString();
    names.sort();
    QCOMPARE(names, (QStringList{"README", "a.txt"}));
    picker.close();
  }

  void DragDropModeTitlesAndWarning_data() {
    QTest::addColumn<int>("drag_set");
    QTest::addColumn<int>("drag_warn");
    QTest::addColumn<int>("clicks");  // on the toggle after the start
    QTest::addColumn<int>("warnings");
    QTest::addColumn<bool>("on");
    QTest::newRow("start off") << 0 << 1 << 0 << 0 << false;
    QTest::newRow("start on, warn") << 1 << 1 << 0 << 1 << true;
    QTest::newRow("start on, no warning") << 1 << 0 << 0 << 0 << true;
    // A warn value other than 1 still warns; the rows with 0 do not.
    QTest::newRow("start on, other warn value") << 1 << -3 << 0 << 1 << true;
    QTest::newRow("switch on, warn") << 0 << 1 << 1 << 1 << true;
    QTest::newRow("switch on, no warning") << 0 << 0 << 1 << 0 << true;
    QTest::newRow("switch off") << 1 << 0 << 1 << 0 << false;
    // One warning at the start, none when the first click releases the toggle, one more when the
    // second presses it.
    QTest::newRow("off and on again, warn") << 1 << 1 << 2 << 2 << true;
  }
  void DragDropModeTitlesAndWarning() {
    QFETCH(int, drag_set);
    QFETCH(int, drag_warn);
    QFETCH(int, clicks);
    QFETCH(int, warnings);
    QFETCH(bool, on);
    CMainDialog dialog;
    dialog.DragSet = drag_set;
    dialog.DragWarn = drag_warn;
    // One switch must be on, or the toggle would be disabled and the clicks would have no effect.
    dialog.SetTime = 1;
    // Filled by the callback below, one value for each box, so index i here belongs to boxes[i]
    // later.
    std::vector<bool> visible_at_box;
    std::vector<bool> pressed_at_box;
    MessageBox::StartRecording([&](const MessageRecord&) {
      visible_at_box.push_back(dialog.isVisible());
      pressed_at_box.push_back(Button(dialog, "IDC_DRAGDROP")->isChecked());
    });
    dialog.show();
    for (int i = 0; i < clicks; ++i)
      QTest::mouseClick(Button(dialog, "IDC_DRAGDROP"), Qt::LeftButton);
    const auto boxes = MessageBox::TakeRecords();
    QCOMPARE(int(boxes.size()), warnings);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      QCOMPARE(boxes[i].icon, MessageIcon::Warning);
      QCOMPARE(boxes[i].caption, tempalor::ui::ApplicationName());
      QCOMPARE(boxes[i].text, kWarning);
      QVERIFY(pressed_at_box[i]);
    }
    // At start the warning comes before the window is shown.
    if (drag_set != 0 && warnings > 0) QVERIFY(!visible_at_box[0]);
    QCOMPARE(Button(dialog, "IDC_DRAGDROP")->isChecked(), on);
    QCOMPARE(dialog.windowTitle(),
             on ? QStringLiteral("Tempalor - DRAG & DROP-MODUS") : QStringLiteral("Tempalor"));
  }

  void TheContextMenuOffersTheOptions() {
    CMainDialog dialog;
    dialog.show();
    auto* menu = dialog.findChild<QMenu*>();
    QVERIFY(menu != nullptr);
    const auto actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    QVERIFY(actions[0]->isSeparator());
    QCOMPARE(actions[1]->text(), QStringLiteral("Inf&o über vexo..."));
    // A right click and the entry open the options dialog; closing it leaves the window open.
    QVERIFY(ChooseOptionsEntry(dialog, [](COptionsDialog& options) { options.reject(); }));
    QVERIFY(dialog.isVisible());
  }

  void AnEmptyMenuTextGivesNoEntry() {
    // Set before the window is made, so that the text is in force whenever the menu is built;
    // cleanup() takes it back.
    tempalor::OverrideStringForTesting(tempalor::IDS_INFO_MENU, "");
    CMainDialog dialog;
    dialog.show();
    QVERIFY(dialog.findChild<QMenu*>() == nullptr);
    // A right click on the window opens nothing.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 200),
                            dialog.mapToGlobal(QPoint(5, 200)));
    QApplication::sendEvent(&dialog, &click);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
  }

  void ClosingTheOptionsAppliesThem_data() {
    QTest::addColumn<int>("always_top");
    QTest::addColumn<int>("drag_set");
    QTest::addColumn<int>("drag_warn");
    QTest::addColumn<bool>("toggle_by_hand");  // clicked before the options open
    QTest::addColumn<QString>("tick");         // boxes ticked in the dialog before it closes
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("always_top_after");
    QTest::addColumn<int>("drag_set_after");
    QTest::addColumn<int>("drag_warn_after");
    QTest::addColumn<int>("warnings");
    QTest::newRow("OK stores the ticks")
        << 0 << 0 << 0 << false << "IDC_ALWAYS_TOP IDC_DRAG_SET" << true << 1 << 1 << 0 << 0;
    QTest::newRow("OK with the warning on")
        << 0 << 0 << 1 << false << "IDC_DRAG_SET" << true << 0 << 1 << 1 << 1;
    // The ticks made in the dialog are dropped: DragSet stays 0 and AlwaysTop keeps the 1 it had
    // before.
    QTest::newRow("Escape keeps the values")
        << 1 << 0 << 1 << false << "IDC_ALWAYS_TOP IDC_DRAG_SET" << false << 1 << 0 << 1 << 0;
    // A click on the toggle does not change DragSet. Closing the options applies DragSet = 0 once
    // more, which releases the toggle.
    QTest::newRow("Escape undoes a hand switch")
        << 0 << 0 << 0 << true << "" << false << 0 << 0 << 0 << 0;
    // The mode was already on, and closing the options applies it again, so its warning comes
    // again as well.
    QTest::newRow("Escape warns again") << 0 << 1 << 1 << false << "" << false << 0 << 1 << 1 << 1;
    // 5 and -1 are neither 0 nor 1 and are set to 0, even on Escape. DragWarn keeps its 2, but
    // with the mode off there is no warning.
    QTest::newRow("out of range becomes 0")
        << 5 << -1 << 2 << false << "" << false << 0 << 0 << 2 << 0;
  }
  void ClosingTheOptionsAppliesThem() {
    QFETCH(int, always_top);
    QFETCH(int, drag_set);
    QFETCH(int, drag_warn);
    QFETCH(bool, toggle_by_hand);
    QFETCH(QString, tick);
    QFETCH(bool, ok);
    QFETCH(int, always_top_after);
    QFETCH(int, drag_set_after);
    QFETCH(int, drag_warn_after);
    QFETCH(int, warnings);
    CMainDialog dialog;
    dialog.AlwaysTop = always_top;
    dialog.DragSet = drag_set;
    dialog.DragWarn = 0;  // no warning at start
    dialog.SetDate = 1;
    dialog.show();
    // The row's value goes in after show(), so that the start raises no warning and the count
    // covers the options alone.
    dialog.DragWarn = drag_warn;
    if (toggle_by_hand) Button(dialog, "IDC_DRAGDROP")->click();
    MessageBox::TakeRecords();
    QVERIFY(ChooseOptionsEntry(dialog, [&](COptionsDialog& options) {
      for (const QString& id : tick.split(' ', Qt::SkipEmptyParts)) {
        Control<QCheckBox>(options, qPrintable(id))->setChecked(true);
      }
      if (ok) {
        QTest::mouseClick(Button(options, "IDOK"), Qt::LeftButton);
      } else {
        QTest::keyClick(&options, Qt::Key_Escape);
      }
    }));
    QCOMPARE(dialog.AlwaysTop, always_top_after);
    QCOMPARE(dialog.DragSet, drag_set_after);
    QCOMPARE(dialog.DragWarn, drag_warn_after);
    QCOMPARE(bool(dialog.windowFlags() & Qt::WindowStaysOnTopHint), always_top_after != 0);
    QCOMPARE(Button(dialog, "IDC_DRAGDROP")->isChecked(), drag_set_after != 0);
    QCOMPARE(dialog.windowTitle(), drag_set_after != 0
                                       ? QStringLiteral("Tempalor - DRAG & DROP-MODUS")
                                       : QStringLiteral("Tempalor"));
    QCOMPARE(int(MessageBox::TakeRecords().size()), warnings);
    // Changing a window's flags with setWindowFlags() hides it in Qt; a window that was not shown
    // again would be caught here.
    QVERIFY(dialog.isVisible());
  }

  // With both switches off the toggle is disabled and a mouse click on it would do nothing, but
  // applying the options still sets its state. It stays disabled afterwards, so the mode can be on
  // with nothing to write.
  void OptionsSetTheToggleEvenWhileItIsDisabled() {
    CMainDialog dialog;
    dialog.DragWarn = 0;
    dialog.show();
    QVERIFY(!Button(dialog, "IDC_DRAGDROP")->isEnabled());
    QVERIFY(ChooseOptionsEntry(dialog, [](COptionsDialog& options) {
      Control<QCheckBox>(options, "IDC_DRAG_SET")->setChecked(true);
      options.accept();
    }));
    QVERIFY(Button(dialog, "IDC_DRAGDROP")->isChecked());
    QVERIFY(!Button(dialog, "IDC_DRAGDROP")->isEnabled());
  }
};

QTEST_MAIN(FileListTest)
#include "file_list_test.moc"
