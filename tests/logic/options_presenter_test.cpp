// The options dialog's exchange: values into boxes, boxes back into values on OK only.
#include "logic/options_presenter.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/fake_main_view.h"

namespace tempalor::logic {
namespace {

using testing::FakeDialogView;

CheckState Shown(int value) {
  return value == 1   ? CheckState::Checked
         : value == 2 ? CheckState::Indeterminate
                      : CheckState::Unchecked;
}

struct ExchangeCase {
  int given;           // handed to the dialog
  int init_value;      // the value once the dialog has started
  CheckState clicked;  // the box as the user leaves it
  int after_ok;
};

class OptionsExchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(OptionsExchange, EachBoxOnItsOwn) {
  const ExchangeCase& c = GetParam();
  for (int id : {IDC_ALWAYS_TOP, IDC_DRAG_SET, IDC_DRAG_WARN}) {
    SCOPED_TRACE(id);
    OptionValues values{0, 0, 0};
    std::int32_t& value = id == IDC_ALWAYS_TOP ? values.AlwaysTop
                          : id == IDC_DRAG_SET ? values.DragSet
                                               : values.DragWarn;
    value = c.given;
    FakeDialogView view;
    OptionsPresenter presenter(view, values);
    presenter.OnInitDialog();
    EXPECT_EQ(value, c.init_value);
    EXPECT_EQ(view.Check(id), Shown(c.init_value));
    EXPECT_EQ(view.focus, IDC_ALWAYS_TOP);
    // The other two are left alone.
    EXPECT_EQ(values.AlwaysTop + values.DragSet + values.DragWarn, value);
    view.SetCheck(id, c.clicked);
    // Cancelling reads nothing back.
    EXPECT_EQ(value, c.init_value);
    presenter.OnOK();
    EXPECT_EQ(value, c.after_ok);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OptionsExchange,
                         ::testing::Values(ExchangeCase{0, 0, CheckState::Checked, 1},
                                           ExchangeCase{1, 1, CheckState::Unchecked, 0},
                                           ExchangeCase{1, 1, CheckState::Checked, 1},
                                           // The partial state, untouched, keeps its value.
                                           ExchangeCase{2, 2, CheckState::Indeterminate, 2},
                                           ExchangeCase{2, 2, CheckState::Checked, 1},
                                           ExchangeCase{3, 0, CheckState::Unchecked, 0},
                                           ExchangeCase{-1, 0, CheckState::Checked, 1},
                                           ExchangeCase{INT_MIN, 0, CheckState::Unchecked, 0},
                                           ExchangeCase{INT_MAX, 0, CheckState::Unchecked, 0}));

}  // namespace
}  // namespace tempalor::logic
