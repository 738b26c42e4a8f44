// The templates as both windows read them.
#include "logic/dialog_template.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "logic/resource_ids.h"

namespace tempalor::logic {
namespace {

// Collects ids in table order and keeps a control without an id as well, so comparing the result
// with a list checks both which controls take the focus and in what sequence.
std::vector<int> TabStops(const DialogTemplate& layout) {
  std::vector<int> ids;
  for (const ControlTemplate& control : layout.controls) {
    if (control.style & kTabStop) ids.push_back(control.id);
  }
  return ids;
}

TEST(DialogTemplate, TheTabOrderIsTheTableOrder) {
  EXPECT_EQ(TabStops(MainTemplate()),
            (std::vector<int>{IDC_FILE_LIST, IDC_COPY_DATE, IDC_NEW_DATE, IDC_SET_DATE,
                              IDC_COPY_TIME, IDC_NEW_TIME, IDC_SET_TIME, IDC_DRAGDROP, IDC_START,
                              IDC_ENTER, IDC_SELECT_FILES}));
  EXPECT_EQ(TabStops(OptionsTemplate()),
            (std::vector<int>{IDC_ALWAYS_TOP, IDC_DRAG_WARN, IDC_DRAG_SET, IDOK}));
}

TEST(DialogTemplate, EveryControlIsNamedPlacedAndFoundOnce) {
  for (const DialogTemplate* layout : {&MainTemplate(), &OptionsTemplate()}) {
    SCOPED_TRACE(std::string(layout->name));
    std::set<int> ids;
    std::set<std::string_view> names;
    for (const ControlTemplate& control : layout->controls) {
      SCOPED_TRACE(std::string(control.name));
      EXPECT_FALSE(control.accessible_name.empty());
      EXPECT_TRUE(names.insert(control.name).second);
      // Controls may share kNoId, so only real ids have to be unique within a dialog.
      if (control.id != kNoId) {
        EXPECT_TRUE(ids.insert(control.id).second);
        // Comparing addresses shows that the lookup yields the table's own entry, not an equal one
        // elsewhere.
        EXPECT_EQ(layout->Find(control.id), &control);
      }
      // Inside the dialog.
      EXPECT_GE(control.rect.x, 0);
      EXPECT_GE(control.rect.y, 0);
      // An edge may touch the border: in a dialog 240 wide, x 200 with width 40 still passes.
      EXPECT_LE(control.rect.x + control.rect.width, layout->width);
      EXPECT_LE(control.rect.y + control.rect.height, layout->height);
    }
    // A lookup by kNoId must find nothing, even where a control carries that value.
    EXPECT_EQ(layout->Find(kNoId), nullptr);
    EXPECT_EQ(layout->Find(4711), nullptr);
  }
}

TEST(DialogTemplate, TheStylesThatMatter) {
  const DialogTemplate& main = MainTemplate();
  EXPECT_EQ(main.width, 240);
  EXPECT_EQ(main.height, 130);
  EXPECT_TRUE(main.style & kMinimiseBox);
  EXPECT_TRUE(main.style & kDialogAcceptsFiles);
  const ControlTemplate* enter = main.Find(IDC_ENTER);
  ASSERT_NE(enter, nullptr);
  // Masking and comparing demands both bits; a plain truth test would pass with just one of them
  // set.
  EXPECT_EQ(enter->style & (kDefaultButton | kHidden), kDefaultButton | kHidden);
  EXPECT_TRUE(main.Find(IDC_FILE_LIST)->style & kSorted);
  for (int id : {IDC_SET_DATE, IDC_SET_TIME, IDC_DRAGDROP}) {
    EXPECT_EQ(main.Find(id)->kind, ControlKind::PushLikeCheckBox) << id;
  }
  for (int id : {IDC_STATUS_LINE, IDC_CUR_DATE, IDC_CUR_TIME}) {
    // With both bits in the mask, equality with kReadOnly alone also proves that kTabStop is
    // clear.
    EXPECT_EQ(main.Find(id)->style & (kReadOnly | kTabStop), unsigned(kReadOnly)) << id;
  }
  const DialogTemplate& options = OptionsTemplate();
  EXPECT_EQ(options.width, 212);
  EXPECT_EQ(options.height, 101);
  EXPECT_FALSE(options.style & kMinimiseBox);
  EXPECT_EQ(options.Find(IDOK)->style & kDefaultButton, unsigned(kDefaultButton));
  // Reached by its position, so inserting or moving a row before it in the options table breaks
  // this check.
  EXPECT_EQ(options.controls[3].kind, ControlKind::EtchedLine);
}

}  // namespace
}  // namespace tempalor::logic
