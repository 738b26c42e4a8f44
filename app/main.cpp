#include <QApplication>

#include "app/file_time_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Lets the desktop match the window to its entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("example.morvane.tempalor"));
  // QApplication has taken its own options out of argv by now.
  tempalor::app::CFileTimeApp app(tempalor::app::JoinCommandLine(argc, argv));
  app.InitInstance();
  return 0;
}
