// tempalor-screenshot OUT.png: the main window with a few files in it, drawn offscreen, for the
// README. Everything it shows is fixed here, so the picture can be made again the same way.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <cstdio>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/file_system.h"
#include "support/fixed_clock.h"
#include "ui/main_dialog.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // QApplication has already taken the options it knows, such as -platform, out of argc, so only
  // the output path should remain.
  if (argc != 2) {
    std::fprintf(stderr, "usage: tempalor-screenshot OUT.png\n");
    return 2;
  }

  // Holiday photos from the summer of 2003, and one report.
  QDir folder(QDir::temp().filePath(QStringLiteral("tempalor-screenshot/Urlaub")));
  // Leftovers of an interrupted run go first.
  folder.removeRecursively();
  // The path "." makes the folder itself, with its missing parents.
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "tempalor-screenshot: cannot make %s\n", qPrintable(folder.path()));
    return 1;
  }
  const struct {
    const char* name;
    const char* modified;
  } files[] = {
      {"IMG_0412.jpg", "2003-07-19T10:21:07"},     {"IMG_0413.jpg", "2003-07-19T10:21:44"},
      {"IMG_0420.jpg", "2003-07-20T16:05:12"},     {"IMG_0431.jpg", "2003-07-22T09:47:30"},
      {"Reisebericht.txt", "2003-08-02T21:13:55"},
  };
  std::vector<std::string> names;
  for (const auto& f : files) {
    QFile file(folder.filePath(QLatin1String(f.name)));
    // The text names no zone, so it is read as local time and the clock times in the picture do
    // not shift with the machine's zone.
    const QDateTime when = QDateTime::fromString(QLatin1String(f.modified), Qt::ISODate);
    // Opening creates the empty file, and setFileTime works only on an open one, so the order of
    // these conditions matters.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setFileTime(when, QFileDevice::FileModificationTime) ||
        !file.setFileTime(when, QFileDevice::FileAccessTime)) {
      std::fprintf(stderr, "tempalor-screenshot: cannot write %s\n", qPrintable(file.fileName()));
      return 1;
    }
    // The name goes over as the bytes the file system uses, not as UTF-16.
    names.push_back(QFile::encodeName(file.fileName()).toStdString());
  }

  // Noon local time on a fixed day stands in for the current time.
  const tempalor::FixedClock today(tempalor::Timestamp::FromSeconds(
      QDateTime::fromString(QStringLiteral("2003-08-05T12:00:00"), Qt::ISODate)
          .toSecsSinceEpoch()));
  tempalor::ui::CMainDialog dialog(tempalor::RealFileSystem(), today);
  // These are set before show(), since the window takes its settings over once at its start.
  dialog.LastDate = "01.08.2003";
  dialog.LastTime = "12:00:00";
  dialog.SetDate = 1;
  dialog.show();
  dialog.Presenter().OnDropFiles(tempalor::EntryList(names));
  // Lets events that are still queued run before the picture is taken.
  QApplication::processEvents();

  const bool saved = dialog.grab().save(QString::fromLocal8Bit(argv[1]));
  // Removed before the result is looked at, so a failed save leaves no folder behind either.
  folder.removeRecursively();
  if (!saved) {
    std::fprintf(stderr, "tempalor-screenshot: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
