// The settings store when things go wrong: a damaged file, a folder that cannot be written, no
// home folder, two instances closing one after the other. The program always runs, reports
// nothing, and leaves a store it can read again.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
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
using tempalor::app::UserSettingsFile;
using tempalor::testing::Button;
using tempalor::testing::Edit;
using tempalor::testing::TempDir;
using tempalor::ui::CMainDialog;
using tempalor::ui::MessageBox;

namespace {

std::string g_missing_home;  // set in main, before anything asks for the configuration folder
QString g_store_file;        // the store of the test that runs

const char* const kKeys[] = {
    "Common/WindowPos",  "Common/Cool",      "Common/AlwaysTop",
    "Common/DragSet",    "Common/DragWarn",  "Settings/LastDate",
    "Settings/LastTime", "Settings/SetDate", "Settings/SetTime",
};

// What a dialog held when its run ended, in the order of the keys.
QStringList FieldsOf(const CMainDialog& d, std::int32_t run_count) {
  return {QString::fromStdString(d.WindowPos), QString::number(run_count),
          QString::number(d.AlwaysTop),        QString::number(d.DragSet),
          QString::number(d.DragWarn),         QString::fromStdString(d.LastDate),
          QString::fromStdString(d.LastTime),  QString::number(d.SetDate),
          QString::number(d.SetTime)};
}

// Runs one start-up; `act` runs in the open window and leaves it with Escape unless it closed
// it. Returns what the window's fields held just before it ended.
CMainDialog* FindOpenDialog(const CMainDialog* except) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<CMainDialog*>(w);
    if (dialog != nullptr && dialog != except && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

void RunOnce(std::function<void(CMainDialog&)> act, const CMainDialog* outer = nullptr) {
  bool acted = false;
  QTimer::singleShot(0, [&] {
    CMainDialog* dialog = FindOpenDialog(outer);
    if (dialog == nullptr) return;
    acted = true;
    act(*dialog);
    if (dialog->isVisible()) QTest::keyClick(dialog, Qt::Key_Escape);
  });
  QtSettingsStore store(g_store_file);
  QVERIFY(!CFileTimeApp({}, store).InitInstance());
  QVERIFY(acted);
}

QString StoreFile(const std::string& config) {
  return QString::fromStdString(config) + QStringLiteral("/morvane/") +
         tempalor::ui::ApplicationName() + QStringLiteral(".conf");
}

void WriteRaw(const QString& file, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile out(file);
  QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(out.write(bytes), bytes.size());
}

QByteArray ReadRaw(const QString& file) {
  QFile in(file);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The store as a fresh reader sees it: readable, and the nine values as given.
void VerifyStoreHolds(const QString& file, const QStringList& values) {
  QSettings store(file, QSettings::IniFormat);
  QCOMPARE(store.status(), QSettings::NoError);
  for (int i = 0; i < values.size(); ++i) {
    QVERIFY2(store.contains(kKeys[i]), kKeys[i]);
    QCOMPARE(store.value(kKeys[i]).toString(), values[i]);
  }
}

// splitmix64, so that the damaged files are the same on every machine.
std::uint64_t Next(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

QByteArray RandomStore(std::uint64_t seed) {
  // Bytes that mean something to an INI reader come often; the rest is noise.
  static const char kMeaningful[] = "[]=\n\r\\\",;@#%&()0123456789 CommonSettingsWindowPosCool";
  std::uint64_t state = seed;
  QByteArray bytes;
  const std::size_t length = Next(state) % 4096;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t r = Next(state);
    bytes += (r & 1) ? kMeaningful[(r >> 8) % (sizeof kMeaningful - 1)]
                     : static_cast<char>((r >> 8) & 0xFF);
  }
  return bytes;
}

}  // namespace

class SettingsFaultsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TempDir> config_;

 private slots:
  // First, while the configuration folder is still the one the environment names.
  void HomeFolderMissingGivesTheDefaults() {
    QVERIFY(!QFileInfo::exists(QString::fromStdString(g_missing_home)));
    g_store_file = UserSettingsFile(tempalor::ui::ApplicationName());
    RunOnce([](CMainDialog& dialog) {
      QCOMPARE(dialog.DragWarn, 1);
      QCOMPARE(dialog.SetDate, 0);
      QCOMPARE(QString::fromStdString(dialog.WindowPos), QString());
      QCOMPARE(QString::fromStdString(dialog.LastDate), QString());
    });
    QVERIFY(MessageBox::TakeRecords().empty());
    // The store's folders are made on the way, the home folder with them; nothing is lost.
    QStringList defaults = {"", "2", "0", "0", "1", "", "", "0", "0"};
    VerifyStoreHolds(QString::fromStdString(g_missing_home) + "/.config/morvane/" +
                         tempalor::ui::ApplicationName() + ".conf",
                     defaults);
  }

  void init() {
    MessageBox::StartRecording();
    if (QTest::currentTestFunction() == QByteArray("HomeFolderMissingGivesTheDefaults")) return;
    config_ = std::make_unique<TempDir>();
    g_store_file = StoreFile(config_->path());
  }

  void cleanup() {
    MessageBox::StopRecording();
    config_.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
  }

  void DamagedStoreRunsAndIsRewrittenReadable_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("window_pos");  // what the window is to get
    QTest::addColumn<QString>("last_date");
    QTest::addColumn<int>("drag_warn");
    QTest::addColumn<int>("run_count");
    const QString any = QStringLiteral("(any)");
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
      QTest::addRow("random bytes %d", static_cast<int>(seed))
          << RandomStore(seed) << any << any << -1 << -1;
    }
    QTest::newRow("huge integers")
        << QByteArray("[Common]\nCool=99999999999999999999\nDragWarn=-99999999999999999999\n") << ""
        << "" << 1 << 1;
    QTest::newRow("huge texts") << (QByteArray("[Common]\nWindowPos=") + QByteArray(1 << 20, '7') +
                                    "\n[Settings]\nLastDate=5.3.2003" + QByteArray(1 << 20, 'x') +
                                    "\n")
                                << QString(1 << 20, QLatin1Char('7'))
                                << "5.3.2003" + QString(1 << 20, QLatin1Char('x')) << 1 << 1;
    QTest::newRow("lists where texts belong")
        << QByteArray("[Common]\nWindowPos=100, 50, 580, 330\n[Settings]\nLastDate=1, 2, 2003\n")
        << ""
        << "" << 1 << 1;
    QTest::newRow("lists where numbers belong")
        << QByteArray("[Common]\nCool=5, 6\nDragWarn=0, 0\n") << ""
        << "" << 1 << 1;
    QTest::newRow("typed values")
        << QByteArray(
               "[Common]\nWindowPos=@Rect(100 50 480 280)\nCool=@Variant(\\0\\0\\0\\x7f"
               "\\0\\0\\0\\x4QFoo)\nDragWarn=@Invalid()\n[Settings]\n"
               "LastDate=@ByteArray(5.3.2003)\n")
        << ""
        << "5.3.2003" << 1 << 1;
    QTest::newRow("NUL bytes and a stray section")
        << QByteArray("[Common]\nWindowPos=1 2\0 3 4\n[Common\nCool=4\0\n", 44) << any << any << 1
        << -1;
  }

  void DamagedStoreRunsAndIsRewrittenReadable() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, window_pos);
    QFETCH(QString, last_date);
    QFETCH(int, drag_warn);
    QFETCH(int, run_count);
    const QString file = StoreFile(config_->path());
    WriteRaw(file, contents);

    QStringList held;
    std::int32_t read_count = 0;
    RunOnce([&](CMainDialog& dialog) {
      if (window_pos != QStringLiteral("(any)"))
        QCOMPARE(QString::fromStdString(dialog.WindowPos), window_pos);
      if (last_date != QStringLiteral("(any)"))
        QCOMPARE(QString::fromStdString(dialog.LastDate), last_date);
      if (drag_warn >= 0) QCOMPARE(dialog.DragWarn, drag_warn);
      // Whatever was read, the entry fields hold normal forms.
      QCOMPARE(Edit(dialog, "IDC_NEW_TIME")->text().size(), 8);
      held = FieldsOf(dialog, 0);
    });
    QCOMPARE(held.size(), 9);
    // The run counter went in as what the store gave and came out one higher.
    QSettings reader(file, QSettings::IniFormat);
    QCOMPARE(reader.status(), QSettings::NoError);
    read_count = reader.value(kKeys[1]).toString().toInt() - 1;
    if (run_count >= 0) QCOMPARE(read_count, run_count);
    held[1] = QString::number(read_count + 1);
    VerifyStoreHolds(file, held);
  }

  void UnwritableStoreIsReadAndLeftAlone_data() {
    QTest::addColumn<bool>("folder");
    QTest::newRow("folder unwritable") << true;
    QTest::newRow("file unwritable") << false;
  }

  void UnwritableStoreIsReadAndLeftAlone() {
    QFETCH(bool, folder);
    const QString file = StoreFile(config_->path());
    const QByteArray stored = "[Common]\nCool=41\nDragWarn=0\n[Settings]\nLastDate=2.2.2002\n";
    WriteRaw(file, stored);
    // Root writes anywhere; as another user for the file system, it cannot.
    QCOMPARE(chmod(config_->path().c_str(), 0755), 0);
    QCOMPARE(
        chmod(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), folder ? 0555 : 0755),
        0);
    QCOMPARE(chmod(QFile::encodeName(file).constData(), folder ? 0644 : 0444), 0);
    const bool as_nobody = geteuid() == 0;
    if (as_nobody) {
      setfsuid(65534);
      QCOMPARE(setfsuid(static_cast<uid_t>(-1)), static_cast<int>(65534));
    }
    bool read_ok = false;
    RunOnce([&](CMainDialog& dialog) {
      read_ok = dialog.DragWarn == 0 &&
                QString::fromStdString(dialog.LastDate) == QStringLiteral("2.2.2002");
      Edit(dialog, "IDC_NEW_DATE")->setText(QStringLiteral("3.3.2003"));
      dialog.close();
    });
    if (as_nobody) setfsuid(0);
    QVERIFY2(read_ok, "the store was read");
    QVERIFY(MessageBox::TakeRecords().empty());
    QCOMPARE(ReadRaw(file), stored);
    const QStringList left = QDir(QFileInfo(file).absolutePath())
                                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    QCOMPARE(left, QStringList{QFileInfo(file).fileName()});
  }

  void LaterClosingInstanceWins() {
    const QString file = StoreFile(config_->path());
    WriteRaw(file, "[Common]\nCool=10\n");
    QStringList outer_values, inner_values;
    RunOnce([&](CMainDialog& outer) {
      // The second instance starts, runs and closes while the first is open.
      RunOnce(
          [&](CMainDialog& inner) {
            inner.move(200, 100);
            Edit(inner, "IDC_NEW_DATE")->setText(QStringLiteral("1.1.2001"));
            Button(inner, "IDC_SET_DATE")->click();
            inner.close();
            inner_values = FieldsOf(inner, 11);
          },
          &outer);
      VerifyStoreHolds(file, inner_values);
      outer.move(300, 150);
      Edit(outer, "IDC_NEW_TIME")->setText(QStringLiteral("7:05"));
      Button(outer, "IDC_SET_TIME")->click();
      outer.close();
      outer_values = FieldsOf(outer, 11);
    });
    QVERIFY(inner_values != outer_values);
    // All nine of the later one stand; the counter both read was 10.
    VerifyStoreHolds(file, outer_values);
  }
};

int main(int argc, char** argv) {
  // A home folder that is not there, and no configuration folder of its own.
  const TempDir parent;
  g_missing_home = parent.path() + "/home-gone";
  qputenv("HOME", QByteArray::fromStdString(g_missing_home));
  qunsetenv("XDG_CONFIG_HOME");
  tempalor::testing::PinZoneToCet();
  QApplication app(argc, argv);
  SettingsFaultsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "settings_faults_test.moc"
