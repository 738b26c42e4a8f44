#include "app_icon.h"

namespace tempalor::ui {

const QIcon& AppIcon() {
  static const QIcon icon = [] {
    QIcon i;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      i.addFile(QStringLiteral(":/icons/tempalor-%1.png").arg(size), QSize(size, size));
    }
    return i;
  }();
  return icon;
}

}  // namespace tempalor::ui
