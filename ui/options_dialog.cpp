/*
 * Runs the options dialog: a presenter works on the template-built controls and the dialog's own
 * values, set up before exec and told of OK only on acceptance.
 */
#include "options_dialog.h"

#include <QPushButton>

#include "logic/dialog_template.h"
#include "logic/options_presenter.h"
#include "logic/resource_ids.h"
#include "ui/dialog_controls.h"

namespace tempalor::ui {

COptionsDialog::COptionsDialog(QWidget* parent)
    : QDialog(parent),
      controls_(std::make_unique<DialogControls>(*this, logic::OptionsTemplate())) {
  connect(controls_->Widget<QPushButton>(logic::IDOK), &QPushButton::clicked, this,
          &QDialog::accept);
}

// Defaulted here, where DialogControls is complete: unique_ptr needs the full type to delete it.
COptionsDialog::~COptionsDialog() = default;

int COptionsDialog::DoModal() {
  logic::OptionsPresenter presenter(*controls_, *this);
  presenter.OnInitDialog();
  const int result = exec();
  if (result == QDialog::Accepted) presenter.OnOK();
  return result;
}

}  // namespace tempalor::ui
