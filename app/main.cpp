#include <QApplication>

#include "app/file_time_app.h"
#include "app/qt_settings_store.h"
#include "ui/application_name.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // Lets the desktop match the window to its entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("example.morvane.tempalor"));
  tempalor::app::QtSettingsStore store(
      tempalor::app::UserSettingsFile(tempalor::ui::ApplicationName()));
  // QApplication has taken its own options out of argv by now.
  tempalor::app::CFileTimeApp app(tempalor::app::JoinCommandLine(argc, argv), store);
  app.InitInstance();
  return 0;
}
