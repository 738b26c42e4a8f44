// The options and information dialog in Qt: the program's name, version and maker, and three
// options. Its rules are OptionsPresenter's.
#pragma once

#include <QDialog>
#include <memory>

#include "logic/session_settings.h"

namespace tempalor::ui {

class DialogControls;

// The values are part of the dialog: set before DoModal, read after it.
class COptionsDialog : public QDialog, public logic::OptionValues {
  Q_OBJECT

 public:
  explicit COptionsDialog(QWidget* parent = nullptr);
  ~COptionsDialog() override;

  // Runs the dialog. Only OK (or Enter) takes the boxes back into the values; Escape and the
  // close button leave them as they were, except that values outside 0..2 have become 0.
  int DoModal();

 private:
  std::unique_ptr<DialogControls> controls_;
};

}  // namespace tempalor::ui
