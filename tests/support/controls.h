// Finds a window's controls by their ids, as tests and accessibility tools do.
#pragma once

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QWidget>
#include <QtGlobal>

namespace tempalor::testing {

template <class T = QWidget>
T* Control(QWidget& dialog, const char* id) {
  T* control = dialog.findChild<T*>(QLatin1String(id));
  if (control == nullptr) qFatal("no control %s", id);
  return control;
}

inline QLineEdit* Edit(QWidget& dialog, const char* id) {
  return Control<QLineEdit>(dialog, id);
}
inline QPushButton* Button(QWidget& dialog, const char* id) {
  return Control<QPushButton>(dialog, id);
}
inline QListView* List(QWidget& dialog) {
  return Control<QListView>(dialog, "IDC_FILE_LIST");
}

}  // namespace tempalor::testing
