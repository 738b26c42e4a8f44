#include "app_icon.h"

// The icons sit in a static library that nothing else references, so the linker would drop
// their registration; naming it here keeps it. Q_INIT_RESOURCE must be used outside namespaces.
static void InitIconResources() {
  Q_INIT_RESOURCE(icons);
}

namespace tempalor::ui {

const QIcon& AppIcon() {
  static const QIcon icon = [] {
    InitIconResources();
    QIcon i;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      i.addFile(QStringLiteral(":/icons/tempalor-%1.png").arg(size), QSize(size, size));
    }
    return i;
  }();
  return icon;
}

}  // namespace tempalor::ui
