// The options dialog's rules: how the three values go into their boxes and come back.
#pragma once

#include "logic/dialog_view.h"
#include "logic/session_settings.h"

namespace tempalor::logic {

class OptionsPresenter {
 public:
  OptionsPresenter(DialogView& view, OptionValues& values);

  // Before the dialog is shown: a value outside 0..2 becomes 0 (in the values themselves),
  // then 0 unticks its box, 1 ticks it and 2 shows the partial state. The focus goes to the
  // first box.
  void OnInitDialog();
  // OK (or Enter): the boxes go back into the values. Escape and the close button do not call
  // this, so the values stay as OnInitDialog left them.
  void OnOK();

 private:
  OptionValues& values_;
  DialogView& view_;
};

}  // namespace tempalor::logic
