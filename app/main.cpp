#include <unistd.h>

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

using namespace tempalor;
using namespace tempalor::app;

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// A window that cannot be shown: the run still counts and the settings stay as they were.
// Needs the application object, for the application's name.
void WriteBackWithoutWindow() {
  QtSettingsStore store(UserSettingsFile(ui::ApplicationName()));
  RunWithSettings(store, nullptr);
  std::fputs(kNoDisplayLine, stderr);
  std::fflush(stderr);
}

QtMessageHandler g_qt_messages = nullptr;
bool g_starting_qt = false;

// A display that is named but does not answer makes Qt give up while it starts, and Qt ends
// the process from here. Its own warning about the display has been shown by then.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg && g_starting_qt) {
    g_starting_qt = false;
    WriteBackWithoutWindow();
    _exit(1);
  }
  g_qt_messages(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (const InfoRequest request = FindInfoRequest(Arguments(argc, argv));
      request != InfoRequest::None) {
    std::fputs(InfoText(request).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!HasDisplay(Arguments(argc, argv), [](const char* name) { return std::getenv(name); })) {
    const QCoreApplication application(argc, argv);
    WriteBackWithoutWindow();
    return 1;
  }

  g_qt_messages = qInstallMessageHandler(OnQtMessage);
  g_starting_qt = true;
  QApplication application(argc, argv);
  g_starting_qt = false;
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
