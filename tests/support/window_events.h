// The Qt window's events as the window system delivers them: a drag with its dropped bytes,
// and the options entry chosen from the window's own menu. Tests go through these, so that
// they check the window's wiring and not only the presenter behind it.
#pragma once

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/file_uri.h"
#include "ui/options_dialog.h"

namespace tempalor::testing {

inline std::unique_ptr<QMimeData> UriListOf(const std::vector<std::string>& paths) {
  auto mime = std::make_unique<QMimeData>();
  mime->setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(UriList(paths)));
  return mime;
}

// A drag over the window and a drop, as the window receives them; returns whether both were
// taken, as a copy. The window handles the drop once it has completed, before this returns.
inline bool DragAndDrop(QWidget& window, const QMimeData& mime,
                        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
  const QPoint at(5, 5);
  QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  if (!drop.isAccepted() || drop.dropAction() != Qt::CopyAction) return false;
  QCoreApplication::processEvents();
  return true;
}

inline bool DropFiles(QWidget& window, const std::vector<std::string>& paths) {
  return DragAndDrop(window, *UriListOf(paths));
}

// A right click on the window and a click on the last entry of the menu it opens (the options
// entry). `answer` runs while the options dialog is open and must close it. Returns whether the
// dialog was opened; the dialog has closed when this returns.
inline bool ChooseOptionsEntry(QWidget& window, std::function<void(ui::COptionsDialog&)> answer) {
  bool opened = false;
  QTimer::singleShot(0, &window, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || menu->actions().isEmpty()) return;
    QTimer::singleShot(0, &window, [&] {
      auto* options = qobject_cast<ui::COptionsDialog*>(QApplication::activeModalWidget());
      if (options == nullptr) return;
      opened = true;
      answer(*options);
    });
    QTest::mouseClick(menu, Qt::LeftButton, {},
                      menu->actionGeometry(menu->actions().last()).center());
  });
  // Nothing stays open should the menu or the dialog not have come up.
  QTimer::singleShot(5000, &window, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  const QPoint at(5, 200);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, window.mapToGlobal(at));
  QApplication::sendEvent(&window, &click);
  return opened;
}

// A double click on a row of a list, as a person makes it: a click, then the second press
// that the window system reports as a double click.
inline void DoubleClickRow(QListView* list, int row) {
  const QRect rect = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

}  // namespace tempalor::testing
