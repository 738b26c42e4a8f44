/*
 * Takes the name from the running executable's path: "a.b.exe" gives "a.b".
 */
#include "application_name.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tempalor::ui {

QString ApplicationName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

}  // namespace tempalor::ui
