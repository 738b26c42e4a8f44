#include "qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tempalor::app {

bool InstallQtTranslation(QCoreApplication& application, QTranslator& translator) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  if (!translator.load(QStringLiteral("qtbase_de"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  return application.installTranslator(&translator);
}

}  // namespace tempalor::app
