// The application icon (IDI_APP), loaded once and shared.
#pragma once

#include <QIcon>

namespace tempalor::ui {

const QIcon& AppIcon();

}  // namespace tempalor::ui
