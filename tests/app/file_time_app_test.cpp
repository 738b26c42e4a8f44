// Start-up and shut-down against a temporary settings store.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/file_time_app.h"
#include "app/qt_settings_store.h"
#include "support/controls.h"
#include "support/temp_dir.h"
#include "ui/application_name.h"
#include "ui/main_dialog.h"
#include "ui/message_box.h"

using tempalor::app::CFileTimeApp;
using tempalor::app::QtSettingsStore;
using tempalor::testing::TempDir;
using tempalor::ui::CMainDialog;
using tempalor::ui::MessageBox;

namespace {

using Values = QMap<QString, QString>;

QString g_store_file;  // the test's own, set for each test

QString StoreFile(const TempDir& dir) {
  return QString::fromStdString(dir.path()) + QStringLiteral("/morvane/") +
         tempalor::ui::ApplicationName() + QStringLiteral(".conf");
}

// QSettings cannot be copied; returning the temporary directly builds it in the caller's variable.
QSettings Store() {
  return QSettings(g_store_file, QSettings::IniFormat);
}

// Keys have the form "Section/Key". The sync puts them into the file before the program under test
// opens it.
void WriteStore(const Values& values) {
  QSettings store = Store();
  for (auto it = values.begin(); it != values.end(); ++it) store.setValue(it.key(), it.value());
  store.sync();
}

// Values are compared as text, so a number must come back in exactly the expected spelling.
Values ReadStore() {
  QSettings store = Store();
  Values values;
  for (const QString& key : store.allKeys()) values[key] = store.value(key).toString();
  return values;
}

// Runs one start-up with `act` doing what a person would in the window; without an act the
// window is left with Escape.
void RunOnce(const std::vector<std::string>& files, std::function<void(CMainDialog&)> act = {}) {
  bool acted = false;
  // The timer fires only once an event loop runs, which is inside InitInstance below. The lambda
  // can hold references to locals because RunOnce does not return before that call has ended.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<CMainDialog*>(w); dialog && dialog->isVisible()) {
        acted = true;
        if (act) {
          act(*dialog);
        }
        // An act may have closed the window itself; Escape goes only to one that is still open, so
        // that InitInstance can return.
        if (dialog->isVisible()) QTest::keyClick(dialog, Qt::Key_Escape);
      }
    }
  });
  QtSettingsStore store(g_store_file);
  QVERIFY(!CFileTimeApp(files, store).InitInstance());
  // Without this a start-up that never showed the window would pass. A failed check leaves only
  // RunOnce, and the calling test goes on.
  QVERIFY(acted);
}

using tempalor::testing::Button;
using tempalor::testing::Edit;

// What the store holds after one run from nothing. Cool is 2 because the default of 1 has already
// been advanced once.
const Values kDefaults = {
    {"Common/WindowPos", ""},  {"Common/Cool", "2"},      {"Common/AlwaysTop", "0"},
    {"Common/DragSet", "0"},   {"Common/DragWarn", "1"},  {"Settings/LastDate", ""},
    {"Settings/LastTime", ""}, {"Settings/SetDate", "0"}, {"Settings/SetTime", "0"},
};

}  // namespace

// Each test fills the store, lets RunOnce take the program through a whole start and end, and then
// reads the store again. The checks inside the lambdas see the live window, those after RunOnce
// what was written.
class FileTimeAppTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TempDir> config_;

 private slots:
  // Qt Test calls init before and cleanup after each test function, and for a data-driven one
  // around each row.
  void init() {
    // Every test has a store of its own.
    config_ = std::make_unique<TempDir>();
    g_store_file = StoreFile(*config_);
    MessageBox::StartRecording();
  }

  void cleanup() {
    MessageBox::StopRecording();
    config_.reset();
    // A window that outlived its run would be found by the next test's search through the
    // top-level widgets, so none may remain.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
  }

  void FirstRunWritesAllNine() {
    RunOnce({}, [](CMainDialog& dialog) {
      // The defaults reached the window.
      QCOMPARE(dialog.DragWarn, 1);
      QCOMPARE(dialog.AlwaysTop, 0);
      QVERIFY(!Button(dialog, "IDC_SET_DATE")->isChecked());
      QCOMPARE(dialog.windowTitle(), QStringLiteral("Tempalor"));
    });
    // The whole map is compared, so a surplus key fails as well as a missing one.
    QCOMPARE(ReadStore(), kDefaults);
    // The order of the table: sections and keys as they are written.
    QFile file(StoreFile(*config_));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The comparison above has shown that both sections have keys, so neither search should come
    // back as -1.
    QVERIFY(text.indexOf("[Common]") < text.indexOf("[Settings]"));
  }

  void RunCounterAdvancesAndWraps_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("written");
    QTest::newRow("one") << "1"
                         << "2";
    // The counter is a signed 32-bit number and wraps: 2147483647 plus 1 is written as
    // -2147483648.
    QTest::newRow("largest") << "2147483647"
                             << "-2147483648";
    QTest::newRow("smallest") << "-2147483648"
                              << "-2147483647";
    // Out of range counts as unreadable: the default 1 is advanced to 2. Cutting the number down
    // to 32 bits would give 0 and write 1.
    QTest::newRow("beyond 32 bits") << "4294967296"
                                    << "2";
    QTest::newRow("not a number") << "viel"
                                  << "2";
    QTest::newRow("negative") << "-5"
                              << "-4";
  }
  void RunCounterAdvancesAndWraps() {
    QFETCH(QString, stored);
    QFETCH(QString, written);
    // Only the counter is stored; the other keys are absent and take their defaults.
    WriteStore({{"Common/Cool", stored}});
    RunOnce({});
    QCOMPARE(ReadStore().value("Common/Cool"), written);
  }

  void StoredValuesReachTheWindowAndComeBack() {
    const Values stored = {
        {"Common/WindowPos", "10 20 30 40"},
        {"Common/Cool", "7"},
        {"Common/AlwaysTop", "3"},
        {"Common/DragSet", "1"},
        {"Common/DragWarn", "0"},
        {"Settings/LastDate", "5,3,2003"},
        {"Settings/LastTime", "7:05"},
        {"Settings/SetDate", "9"},
        {"Settings/SetTime", "x"},
    };
    WriteStore(stored);
    RunOnce({}, [](CMainDialog& dialog) {
      QCOMPARE(QString::fromStdString(dialog.LastDate), QStringLiteral("5,3,2003"));
      // Flags are kept as stored, not reduced to 0 or 1, so that the 3 can be written back
      // unchanged.
      QCOMPARE(dialog.AlwaysTop, 3);
      QCOMPARE(dialog.SetDate, 9);
      QCOMPARE(dialog.SetTime, 0);  // not a number: the default
      // The first two numbers of WindowPos are the left and top edge of the frame.
      QCOMPARE(dialog.frameGeometry().topLeft(), QPoint(10, 20));
      QVERIFY(Button(dialog, "IDC_DRAGDROP")->isChecked());
      // Only the field shows the normalised date; LastDate, checked above, keeps the stored
      // spelling.
      QCOMPARE(Edit(dialog, "IDC_NEW_DATE")->text(), QStringLiteral("05.03.2003"));
      // Values the window then changes are not captured on Escape.
      Edit(dialog, "IDC_NEW_DATE")->setText(QStringLiteral("1.1.2001"));
      Button(dialog, "IDC_SET_DATE")->setChecked(false);
    });
    // Two values differ afterwards: the counter goes from 7 to 8, and the unreadable "x" is
    // replaced by the default it was loaded as. The edits made in the window must not appear.
    Values expected = stored;
    expected["Common/Cool"] = "8";
    expected["Settings/SetTime"] = "0";
    QCOMPARE(ReadStore(), expected);
  }

  void CloseCaptureWritesTheTextsAsTyped() {
    WriteStore({{"Settings/LastDate", "1.1.2001"}, {"Settings/SetTime", "1"}});
    QRect frame;
    RunOnce({}, [&frame](CMainDialog& dialog) {
      QLineEdit* date = Edit(dialog, "IDC_NEW_DATE");
      // A disabled widget ignores key events, so the typing below needs the field enabled.
      date->setEnabled(true);
      date->clear();
      QTest::keyClicks(date, QStringLiteral("5,3, 03"));
      // This field is not cleared, so the keys land behind the 00:00:00 already in it. The
      // characters =, @ and ; have a meaning of their own in an INI file and must survive being
      // written and read.
      QTest::keyClicks(Edit(dialog, "IDC_NEW_TIME"), QStringLiteral("=@x;y"));
      Button(dialog, "IDC_SET_DATE")->setChecked(true);
      Button(dialog, "IDC_SET_TIME")->setChecked(false);
      // Taken while the window is still open, for comparison with the stored position.
      frame = dialog.frameGeometry();
      dialog.close();
    });
    const Values stored = ReadStore();
    QCOMPARE(stored.value("Settings/LastDate"), QStringLiteral("5,3, 03"));
    QCOMPARE(stored.value("Settings/LastTime"), QStringLiteral("00:00:00=@x;y"));
    QCOMPARE(stored.value("Settings/SetDate"), QStringLiteral("1"));
    QCOMPARE(stored.value("Settings/SetTime"), QStringLiteral("0"));
    // QRect::right() is left + width - 1, while the store holds the edge just past the frame: left
    // 10 and width 20 give right() 29 and a stored 30.
    QCOMPARE(stored.value("Common/WindowPos"), QStringLiteral("%1 %2 %3 %4")
                                                   .arg(frame.left())
                                                   .arg(frame.top())
                                                   .arg(frame.right() + 1)
                                                   .arg(frame.bottom() + 1));
    // And the next start shows the typed text normalised.
    RunOnce({}, [](CMainDialog& dialog) {
      // The year 03 is completed to 2003, and the commas and the space give way to dots.
      QCOMPARE(Edit(dialog, "IDC_NEW_DATE")->text(), QStringLiteral("05.03.2003"));
    });
  }

  void CloseWhileMinimisedWritesWhatWasLoaded() {
    const Values stored = {{"Common/WindowPos", "100 50 580 330"},
                           {"Settings/LastDate", "2.2.2002"},
                           {"Settings/SetDate", "1"}};
    WriteStore(stored);
    RunOnce({}, [](CMainDialog& dialog) {
      Edit(dialog, "IDC_NEW_DATE")->setText(QStringLiteral("3.3.2003"));
      Button(dialog, "IDC_SET_DATE")->setChecked(false);
      // Minimised first, so the close must not capture the two edits above or the position; the
      // loaded values are written instead.
      dialog.showMinimized();
      dialog.close();
    });
    const Values after = ReadStore();
    QCOMPARE(after.value("Common/WindowPos"), QStringLiteral("100 50 580 330"));
    QCOMPARE(after.value("Settings/LastDate"), QStringLiteral("2.2.2002"));
    QCOMPARE(after.value("Settings/SetDate"), QStringLiteral("1"));
  }

  void AGarbledStoreGivesTheDefaults() {
    QDir().mkpath(QString::fromStdString(config_->path()) + "/morvane");
    QFile file(StoreFile(*config_));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The length is given because the data starts with a NUL byte, where a plain C string would
    // end.
    file.write(QByteArray("\x00\xff[Common\nCool\xfe=\x01\nDragWarn=zwei\n[Settings]\n==\n", 44));
    // Closing flushes the bytes, so the program finds them in the file.
    file.close();
    RunOnce({}, [](CMainDialog& dialog) {
      // The word zwei is no number, so the default 1 applies.
      QCOMPARE(dialog.DragWarn, 1);
      QCOMPARE(dialog.SetDate, 0);
      QCOMPARE(QString::fromStdString(dialog.WindowPos), QString());
    });
  }

  void AnUnusableStoreIsIgnoredSilently() {
    // A folder where the file should be: nothing can be read or written there.
    QVERIFY(QDir().mkpath(StoreFile(*config_)));
    RunOnce({}, [](CMainDialog& dialog) {
      QCOMPARE(dialog.DragWarn, 1);
      QCOMPARE(QString::fromStdString(dialog.LastDate), QString());
      Edit(dialog, "IDC_NEW_DATE")->setText(QStringLiteral("1.1.2001"));
      // A regular close, unlike Escape, captures the edited date, so there is a changed value to
      // store and the failure to write it has to stay silent.
      dialog.close();
    });
    QVERIFY(MessageBox::TakeRecords().empty());
    // The folder must still be there, not replaced by a settings file.
    QVERIFY(QFileInfo(StoreFile(*config_)).isDir());
  }

  void CommandLineFilesAreListedAndTheFirstShown() {
    TempDir dir;
    const std::string a = dir.MakeFile("a named file.txt");
    const std::string b = dir.MakeFile("b.txt", "x", 1046851200);
    RunOnce({a, b}, [&](CMainDialog& dialog) {
      // The order of the arguments must be kept, and a name with spaces stays one entry.
      QCOMPARE(dialog.FileListEntries(), (std::vector<std::string>{a, b}));
      QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("14:03:27"));
    });
    // Nothing of them is stored.
    const QStringList stored = ReadStore().values();
    // Only the values are searched, as a path would be stored as one of them.
    QVERIFY(!stored.contains(QString::fromStdString(a)));
    QVERIFY(!stored.contains(QString::fromStdString(b)));
  }
};

// Supplies main() with a QApplication and runs the private slots; the moc include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(FileTimeAppTest)
#include "file_time_app_test.moc"
