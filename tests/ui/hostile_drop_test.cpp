// Hostile file names dropped onto the real window in drag-and-drop mode, on real files: each is
// listed with its exact bytes and written or passed over, and nothing else in the folder moves.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QtTest>
#include <functional>
#include <set>

#include "core/clock.h"
#include "core/file_system.h"
#include "support/controls.h"
#include "support/file_uri.h"
#include "support/fixed_clock.h"
#include "support/folder_facts.h"
#include "support/hostile_files.h"
#include "support/temp_dir.h"
#include "ui/main_dialog.h"
#include "ui/message_box.h"

using tempalor::FixedClock;
using tempalor::Timestamp;
using tempalor::testing::kSummerAtEight;
using tempalor::testing::kSummerFile;
using tempalor::testing::TempDir;
using tempalor::ui::CMainDialog;
using tempalor::ui::MessageBox;

namespace {

QByteArray FileUri(const std::string& path) {
  return QByteArray::fromStdString(tempalor::testing::FileUri(path));
}

// The two paths differ for links: the link is dropped, and the time of its target changes.
struct Made {
  std::string entry;    // what is dropped
  std::string written;  // the path whose time is to change; empty when none
};

// make() builds the entry inside the given folder when a test runs, so each test starts from fresh
// files in a folder of its own.
struct Case {
  const char* label;
  std::function<Made(const TempDir&)> make;
};

void Age(const std::string& path) {
  tempalor::testing::AgeNode(AT_FDCWD, path, kSummerFile);
}

// Age() comes last because writing moves the modification time. O_EXCL makes a name that already
// exists stop the run instead of being reused.
std::string MakeFile(const TempDir& dir, const std::string& name) {
  const std::string path = dir / name;
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, "contents", 8) != 8) qFatal("cannot make %s", path.c_str());
  close(fd);
  Age(path);
  return path;
}

// The target is stored as text, read relative to the link's folder, and need not exist; the
// dangling and loop cases rely on that.
std::string MakeLink(const TempDir& dir, const std::string& name, const std::string& target) {
  const std::string path = dir / name;
  if (symlink(target.c_str(), path.c_str()) != 0) qFatal("cannot link %s", path.c_str());
  Age(path);
  return path;
}

Made Plain(const TempDir& dir, const std::string& name) {
  const std::string path = MakeFile(dir, name);
  return {path, path};
}

// AllNamesInOneDrop makes all of these in one folder, so the names they create must not clash. The
// 255-byte name is 251 letters and ".txt", the longest that Linux allows.
const Case kCases[] = {
    {"not valid UTF-8", [](auto& d) { return Plain(d, "bad-\xFF\xFE-\xC3(-name"); }},
    {"newline inside", [](auto& d) { return Plain(d, "line\nbreak"); }},
    {"carriage return and newline", [](auto& d) { return Plain(d, "cr\r\nlf"); }},
    {"leading dash", [](auto& d) { return Plain(d, "-rf"); }},
    {"leading blanks", [](auto& d) { return Plain(d, "  lead"); }},
    {"trailing blanks", [](auto& d) { return Plain(d, "trail  "); }},
    {"printf directives", [](auto& d) { return Plain(d, "%s%s%n%d"); }},
    {"message placeholder", [](auto& d) { return Plain(d, "%1 %2"); }},
    {"percent-encoded text in the name", [](auto& d) { return Plain(d, "%41%0A"); }},
    {"hash first", [](auto& d) { return Plain(d, "#not-a-comment"); }},
    {"255-byte name", [](auto& d) { return Plain(d, std::string(251, 'n') + ".txt"); }},
    {"4,000-byte path",
     [](auto& d) {
       // Below Linux's limit of 4096 bytes for a path, so the name can be handed to the system
       // whole and the file is written.
       const std::string path = tempalor::testing::MakeDeepFile(d.path(), 4000, kSummerFile);
       return Made{path, path};
     }},
    {"path beyond the system's limit",
     [](auto& d) {
       // 5000 bytes exceed that limit: the entry is listed, but the system refuses the path, so no
       // change is expected.
       return Made{tempalor::testing::MakeDeepFile(d.path(), 5000, kSummerFile), ""};
     }},
    {"link to a file",
     [](auto& d) {
       const std::string target = MakeFile(d, "target");
       return Made{MakeLink(d, "link", "target"), target};
     }},
    {"dangling link",
     [](auto& d) {
       return Made{MakeLink(d, "dangling", "nowhere"), ""};
     }},
    {"link loop",
     [](auto& d) {
       // Each link leads to the other, so resolving either fails and there is no file whose time
       // could change.
       MakeLink(d, "loop-b", "loop-a");
       return Made{MakeLink(d, "loop-a", "loop-b"), ""};
     }},
    {"FIFO",
     [](auto& d) {
       // Opening a FIFO can wait for its other end. Its time is expected to change all the same,
       // without the drop hanging.
       const std::string path = d / "fifo";
       if (mkfifo(path.c_str(), 0644) != 0) qFatal("cannot make a FIFO");
       Age(path);
       return Made{path, path};
     }},
};

// What the shell does: a drag entering the widget under the pointer, then the drop. Qt hands
// both on to the nearest widget that takes drops.
void DropOn(QWidget* target, const QByteArray& uri_list) {
  QMimeData mime;
  mime.setData(QStringLiteral("text/uri-list"), uri_list);
  const QPointF at(5, 5);
  // The enter event has to come first: Qt remembers the widget that accepted it and delivers the
  // drop there.
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  // The window takes the names after the drop has completed.
  QApplication::processEvents();
}

}  // namespace

class HostileDropTest : public QObject {
  Q_OBJECT

 private slots:
  // The expected times of day are local, so the zone is fixed before the first test computes one.
  void initTestCase() { tempalor::testing::PinZoneToCet(); }
  void init() { MessageBox::StartRecording(); }
  void cleanup() {
    MessageBox::StopRecording();
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
  }

  void DroppedNameIsWrittenOrPassedOver_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("on_list");
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
      QTest::newRow(kCases[i].label) << i << false;
      // The second row of a case drops on the list's viewport, from where the event has to travel
      // up to the window.
      QTest::newRow((std::string(kCases[i].label) + ", on the list").c_str()) << i << true;
    }
  }

  void DroppedNameIsWrittenOrPassedOver() {
    QFETCH(int, index);
    QFETCH(bool, on_list);
    TempDir dir;
    // Never dropped; a run that touched its neighbours would show up here as a difference.
    const std::string bystander = MakeFile(dir, "bystander");
    const Made made = kCases[index].make(dir);

    FixedClock clock(Timestamp::FromSeconds(tempalor::testing::kToday));
    CMainDialog dialog(tempalor::RealFileSystem(), clock);
    dialog.SetTime = 1;
    dialog.DragSet = 1;
    dialog.DragWarn = 0;
    dialog.LastTime = "08:00:00";
    dialog.show();

    // Read after the files are made and the window is shown, so that only the drop lies between
    // the two snapshots.
    const auto before = tempalor::testing::ReadFolderFacts(dir.path());
    QWidget* target = &dialog;
    if (on_list) target = tempalor::testing::List(dialog)->viewport();
    DropOn(target, FileUri(made.entry) + "\r\n");

    // Listed with its exact bytes, once: a link is its own entry, not its target's.
    QCOMPARE(dialog.FileListEntries(), std::vector<std::string>{made.entry});
    const auto after = tempalor::testing::ReadFolderFacts(dir.path());
    // The paths that are allowed to change. For an entry that is passed over the set stays empty,
    // and a reported difference fails the test.
    std::set<std::string> written;
    if (!made.written.empty()) written.insert(made.written);
    for (const std::string& difference :
         tempalor::testing::CompareFolderFacts(before, after, written)) {
      QFAIL(difference.c_str());
    }
    if (!made.written.empty()) {
      QCOMPARE(after.at(made.written).mtime.tv_sec, kSummerAtEight);
      const QString status = tempalor::testing::Edit(dialog, "IDC_STATUS_LINE")->text();
      // The line shows the time before the change, not the new 08:00:00.
      QVERIFY2(status.endsWith(QStringLiteral(" 01.08.2003 14:22:10")), qPrintable(status));
    }
    QVERIFY(MessageBox::TakeRecords().empty());
    dialog.close();
    // The deepest case leaves a path too long to name in one call, so the folder is emptied here
    // before TempDir goes.
    tempalor::testing::RemoveBelow(dir.path());
  }

  void AllNamesInOneDrop() {
    TempDir dir;
    std::vector<std::string> entries;
    std::set<std::string> written;
    QByteArray uri_list;
    for (const Case& c : kCases) {
      const Made made = c.make(dir);
      entries.push_back(made.entry);
      if (!made.written.empty()) written.insert(made.written);
      uri_list += FileUri(made.entry) + "\r\n";
    }
    FixedClock clock(Timestamp::FromSeconds(tempalor::testing::kToday));
    CMainDialog dialog(tempalor::RealFileSystem(), clock);
    dialog.SetTime = 1;
    dialog.DragSet = 1;
    dialog.DragWarn = 0;
    dialog.LastTime = "08:00:00";
    dialog.show();
    const auto before = tempalor::testing::ReadFolderFacts(dir.path());
    DropOn(&dialog, uri_list);

    auto listed = dialog.FileListEntries().ToVector();
    // Both sides are sorted bytewise, as the window lists names in its own order; this compares
    // which names are there, duplicates included.
    std::sort(listed.begin(), listed.end());
    std::sort(entries.begin(), entries.end());
    QCOMPARE(listed, entries);
    const auto after = tempalor::testing::ReadFolderFacts(dir.path());
    for (const std::string& difference :
         tempalor::testing::CompareFolderFacts(before, after, written)) {
      QFAIL(difference.c_str());
    }
    for (const std::string& path : written) QCOMPARE(after.at(path).mtime.tv_sec, kSummerAtEight);
    // Entries that are passed over raise no box, even when mixed with written ones.
    QVERIFY(MessageBox::TakeRecords().empty());
    dialog.close();
    tempalor::testing::RemoveBelow(dir.path());
  }
};

QTEST_MAIN(HostileDropTest)
#include "hostile_drop_test.moc"
