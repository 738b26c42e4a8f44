// Qt's own German texts: the file dialog, the fields' context menus. The program's texts come
// from its string table and are German whatever the translation.
#pragma once

class QCoreApplication;
class QTranslator;

namespace tempalor::app {

// False when the system has no German translation of Qt; Qt's English texts stay then.
bool InstallQtTranslation(QCoreApplication& application, QTranslator& translator);

}  // namespace tempalor::app
