// The window's language and its forms of dates and numbers, whatever the process's locale is.
#pragma once

#include <QLocale>

namespace tempalor::ui {

inline QLocale WindowLocale() {
  return QLocale(QLocale::German, QLocale::Germany);
}

}  // namespace tempalor::ui
