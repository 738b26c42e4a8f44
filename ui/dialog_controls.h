// A dialog's widgets, built from its template, and the controls part of the view the
// presenters talk to: texts, check states, enabling and focus by control id.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "logic/dialog_template.h"
#include "logic/dialog_view.h"

class QDialog;
class QObject;
class QWidget;

namespace tempalor::ui {

QString FromUtf8(std::string_view text);

class DialogControls final : public logic::DialogView {
 public:
  // Makes the template's widgets on the dialog, in table order, which is the tab order, and
  // gives the dialog its name, caption and fixed size.
  DialogControls(QDialog& dialog, const logic::DialogTemplate& layout);

  // The widget of a control id (or, for statics, of a template name); nullptr when none.
  QWidget* Widget(int id) const;
  template <class T>
  T* Widget(int id) const {
    return static_cast<T*>(Widget(id));
  }
  // The control id of a widget; kNoId when it is none of the template's.
  int IdOf(const QObject* widget) const;

  std::string Text(int id) const override;
  void SetText(int id, std::string_view text) override;
  logic::CheckState Check(int id) const override;
  void SetCheck(int id, logic::CheckState state) override;
  bool IsEnabled(int id) const override;
  void SetEnabled(int id, bool enabled) override;
  void SetFocus(int id) override;
  int FocusedControl() const override;

 private:
  struct Entry {
    int id;
    QWidget* widget;
  };

  QDialog& dialog_;
  std::vector<Entry> entries_;
};

}  // namespace tempalor::ui
