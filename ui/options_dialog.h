// The options and information dialog: the program's name, version and maker, and three options.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;

namespace tempalor::ui {

class COptionsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit COptionsDialog(QWidget* parent = nullptr);

  // 0 off, 1 on; 2 shows as the partial state. Set before DoModal, read after it.
  std::int32_t AlwaysTop = 0;
  std::int32_t DragSet = 0;
  std::int32_t DragWarn = 0;

  // Runs the dialog. Only OK (or Enter) takes the boxes back into the members; Escape and the
  // close button leave them as they were, except that values outside 0..2 have become 0.
  int DoModal();

 private:
  void CreateControls();
  void DoDataExchange(bool save);

  QCheckBox* always_top_ = nullptr;
  QCheckBox* drag_set_ = nullptr;
  QCheckBox* drag_warn_ = nullptr;
};

}  // namespace tempalor::ui
