/*
 * Carries three option values into the boxes of a dialog and back, both ways through one table
 * that pairs a control id with a member. OnInitDialog has to run before OnOK, because OnOK
 * overwrites the values with whatever the boxes show. Both work on the caller's struct by
 * reference, so it must outlive the presenter.
 */
#include "options_presenter.h"

#include <cstdint>

#include "logic/resource_ids.h"

namespace tempalor::logic {
namespace {

struct Binding {
  int id;
  std::int32_t OptionValues::*value;
};

// In the order the values are exchanged.
constexpr Binding kBindings[] = {
    {IDC_ALWAYS_TOP, &OptionValues::AlwaysTop},
    {IDC_DRAG_SET, &OptionValues::DragSet},
    {IDC_DRAG_WARN, &OptionValues::DragWarn},
};

}  // namespace

OptionsPresenter::OptionsPresenter(DialogView& view, OptionValues& values)
    : values_(values), view_(view) {}

void OptionsPresenter::OnInitDialog() {
  for (const Binding& binding : kBindings) {
    std::int32_t& value = values_.*binding.value;
    // The reference writes through to the caller's struct: a 3 is replaced by 0 there, not just
    // shown as unticked.
    if (value < 0 || value > 2) value = 0;
    view_.SetCheck(binding.id, value == 2   ? CheckState::Indeterminate
                               : value == 1 ? CheckState::Checked
                                            : CheckState::Unchecked);
  }
  view_.SetFocus(IDC_ALWAYS_TOP);
}

void OptionsPresenter::OnOK() {
  for (const Binding& binding : kBindings) {
    switch (view_.Check(binding.id)) {
      case CheckState::Checked:
        values_.*binding.value = 1;
        break;
      case CheckState::Indeterminate:
        // Untouched since it was handed over: the value stays what it was.
        values_.*binding.value = 2;
        break;
      case CheckState::Unchecked:
        values_.*binding.value = 0;
        break;
    }
  }
}

}  // namespace tempalor::logic
