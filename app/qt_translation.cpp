/*
 * Sets the default locale first, then loads Qt's catalogue and installs it in the application,
 * which keeps only a pointer, so the translator must outlive that use.
 */
#include "qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "ui/window_locale.h"

namespace tempalor::app {

bool InstallQtTranslation(QCoreApplication& application, QTranslator& translator) {
  QLocale::setDefault(ui::WindowLocale());
  if (!translator.load(QStringLiteral("qtbase_de"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  return application.installTranslator(&translator);
}

}  // namespace tempalor::app
