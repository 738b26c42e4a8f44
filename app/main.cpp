#include <QApplication>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

#include "app/file_time_app.h"
#include "app/qt_settings_store.h"
#include "app/qt_translation.h"
#include "app/start_up.h"
#include "core/command_line.h"
#include "core/file_system.h"
#include "core/settings.h"
#include "ui/application_name.h"

namespace {

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tempalor;
  using namespace tempalor::app;

  if (const InfoRequest request = FindInfoRequest(Arguments(argc, argv));
      request != InfoRequest::None) {
    std::fputs(InfoText(request).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!HasDisplay(Arguments(argc, argv), [](const char* name) { return std::getenv(name); })) {
    // A window that cannot be shown: the run still counts and the settings stay as they were.
    const QCoreApplication application(argc, argv);
    QtSettingsStore store(UserSettingsFile(ui::ApplicationName()));
    RunWithSettings(store, nullptr);
    std::fputs(kNoDisplayLine, stderr);
    return 1;
  }

  QApplication application(argc, argv);
  QTranslator qt_translation;
  InstallQtTranslation(application, qt_translation);
  // Lets the desktop match the window to its entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("example.morvane.tempalor"));
  QtSettingsStore store(UserSettingsFile(ui::ApplicationName()));
  // QApplication has taken its own options out of argv by now.
  CFileTimeApp app(CommandLineEntries(Arguments(argc, argv),
                                      [](const std::string& name) {
                                        return RealFileSystem().GetStatus(name).has_value();
                                      }),
                   store);
  app.InitInstance();
  return 0;
}
