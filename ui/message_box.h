// Every message box the windows show goes through here, so that tests see each one and none
// blocks them.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "logic/dialog_view.h"

class QWidget;

namespace tempalor::ui {

using logic::MessageIcon;

struct MessageRecord {
  MessageIcon icon;
  QString caption;
  QString text;
};

class MessageBox {
 public:
  // A modal box with an OK button only; returns when it has been closed.
  static void Show(QWidget* parent, MessageIcon icon, const QString& caption, const QString& text);

  // From here on boxes are recorded instead of shown; the handler, if any, runs where the box
  // would be open, so a test can look at the window at that moment.
  static void StartRecording(std::function<void(const MessageRecord&)> on_show = {});
  static std::vector<MessageRecord> TakeRecords();
  static void StopRecording();
};

}  // namespace tempalor::ui
