// Qt's own German texts: the file dialog, the fields' context menus; and German as the locale Qt
// writes by, for the file types the dialog names. The program's texts come from its string
// table and are German whatever the translation.
#pragma once

class QCoreApplication;
class QTranslator;

namespace tempalor::app {

// False when the system has no German translation of Qt; Qt's English texts stay then. The
// locale is German either way.
bool InstallQtTranslation(QCoreApplication& application, QTranslator& translator);

}  // namespace tempalor::app
