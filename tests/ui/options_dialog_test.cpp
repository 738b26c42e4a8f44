/*
 * Drives the options dialog as a user would and checks what it stores, shows and looks like. Most
 * tests pass a lambda to RunModal, which starts the blocking modal loop and runs the lambda inside
 * it; the lambda clicks, types and records into locals, then calls Close. The comparisons follow
 * once the loop has returned, because a failing Qt Test macro leaves only the function it stands
 * in. The geometry test shows the dialog without a modal loop, as it sends no input.
 */
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <climits>
#include <functional>

#include "support/controls.h"
#include "ui/dialog_units.h"
#include "ui/options_dialog.h"

using tempalor::ui::COptionsDialog;
using tempalor::ui::DialogUnits;

namespace {

// The order here is always_top, drag_set, drag_warn, while the dialog's boxes run top, warn, set.
// In the rows below, the last number therefore belongs to the middle box.
struct Values {
  int always_top, drag_set, drag_warn;
};

enum class Exit { OkButton, Enter, Escape, CloseButton };

QCheckBox* Box(QWidget* dialog, const char* id) {
  return tempalor::testing::Control<QCheckBox>(*dialog, id);
}

// 2 stands for the partial state, and a number other than 1 or 2 counts as unticked.
Qt::CheckState Shown(int value) {
  return value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

// Runs the dialog modally; while_open runs inside its loop once it is shown and must close it.
// A dialog still open after a while is rejected, so that a fault fails the test instead of
// hanging it.
int RunModal(COptionsDialog& dialog, const std::function<void()>& while_open) {
  bool ran = false;
  // Both timers must be set before DoModal, which blocks until the dialog closes. A zero timer
  // fires only when an event loop runs, here the dialog's own.
  QTimer::singleShot(0, &dialog, [&] {
    ran = true;
    // If the window never becomes active, while_open is skipped and the later timer ends the
    // dialog.
    if (QTest::qWaitForWindowActive(&dialog)) while_open();
  });
  // With the dialog as context object, a timer still pending when the dialog is destroyed is
  // dropped, so it cannot touch a dead reference after a quick test.
  QTimer::singleShot(5000, &dialog, [&] {
    if (dialog.isVisible()) dialog.reject();
  });
  const int result = dialog.DoModal();
  if (!ran) qWarning("the dialog closed before the test could reach it");
  return result;
}

// The keys go to whichever widget has focus, not to the dialog, so Enter and Escape also prove
// that the focused control lets them through.
void Close(COptionsDialog& dialog, Exit exit) {
  switch (exit) {
    case Exit::OkButton:
      QTest::mouseClick(tempalor::testing::Button(dialog, "IDOK"), Qt::LeftButton);
      break;
    case Exit::Enter:
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      break;
    case Exit::Escape:
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      break;
    case Exit::CloseButton:
      dialog.close();
      break;
  }
}

}  // namespace

// Needed to carry the type in a QVariant, as the data columns do. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(Exit)

class OptionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this after each test function and each data row; a dialog or other window left
  // behind fails the row that leaked it.
  void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

  // Qt Test finds this table by the _data suffix. Column names and types must match the QFETCH
  // lines of the test.
  void ClosingTakesOrKeepsTheBoxes_data() {
    QTest::addColumn<Values>("before");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<Exit>("exit");
    QTest::addColumn<Values>("after");
    QTest::addColumn<bool>("accepted");

    const QStringList all = {"IDC_ALWAYS_TOP", "IDC_DRAG_WARN", "IDC_DRAG_SET"};
    QTest::newRow("OK stores the ticks")
        << Values{0, 0, 0} << all << Exit::OkButton << Values{1, 1, 1} << true;
    QTest::newRow("Enter is OK") << Values{1, 1, 1} << QStringList{"IDC_DRAG_WARN"} << Exit::Enter
                                 << Values{1, 1, 0} << true;
    QTest::newRow("OK unchanged") << Values{1, 0, 1} << QStringList{} << Exit::OkButton
                                  << Values{1, 0, 1} << true;
    QTest::newRow("Escape keeps") << Values{0, 0, 0} << all << Exit::Escape << Values{0, 0, 0}
                                  << false;
    QTest::newRow("close button keeps")
        << Values{1, 0, 1} << all << Exit::CloseButton << Values{1, 0, 1} << false;
    // Range correction survives a rejected dialog: Escape discards clicks, yet 5, -1 and 3 come
    // back as 0, not as they were.
    QTest::newRow("out of range becomes 0, Escape")
        << Values{5, -1, 3} << QStringList{} << Exit::Escape << Values{0, 0, 0} << false;
    QTest::newRow("out of range becomes 0, OK") << Values{INT_MAX, INT_MIN, -2} << QStringList{}
                                                << Exit::OkButton << Values{0, 0, 0} << true;
    // 5, -1 and 7 become 0 first, so one click on each box gives 1.
    QTest::newRow("out of range shows unticked")
        << Values{5, -1, 7} << all << Exit::OkButton << Values{1, 1, 1} << true;
    QTest::newRow("partial untouched stays 2")
        << Values{2, 2, 2} << QStringList{} << Exit::OkButton << Values{2, 2, 2} << true;
    // From 2, one click gives 1 for always_top; two clicks take drag_set through 1 to 0; drag_warn
    // is not clicked and keeps 2.
    QTest::newRow("partial, one click ticks, two untick")
        << Values{2, 2, 2} << QStringList{"IDC_ALWAYS_TOP", "IDC_DRAG_SET", "IDC_DRAG_SET"}
        << Exit::Enter << Values{1, 0, 2} << true;
    QTest::newRow("partial, Escape keeps")
        << Values{2, 1, 2} << all << Exit::Escape << Values{2, 1, 2} << false;
  }

  void ClosingTakesOrKeepsTheBoxes() {
    QFETCH(Values, before);
    QFETCH(QStringList, clicks);
    QFETCH(Exit, exit);
    QFETCH(Values, after);
    QFETCH(bool, accepted);

    COptionsDialog dialog;
    dialog.AlwaysTop = before.always_top;
    dialog.DragSet = before.drag_set;
    dialog.DragWarn = before.drag_warn;
    // What the boxes show once the dialog has brought the values into range.
    const auto in_range = [](int v) { return v < 0 || v > 2 ? 0 : v; };
    // Listed in the order the loop below reads the boxes, not in that of Values: {1, 0, 1} gives
    // ticked, ticked, unticked.
    QList<Qt::CheckState> shown,
        expected_shown = {Shown(in_range(before.always_top)), Shown(in_range(before.drag_warn)),
                          Shown(in_range(before.drag_set))};
    const int result = RunModal(dialog, [&] {
      for (const char* id : {"IDC_ALWAYS_TOP", "IDC_DRAG_WARN", "IDC_DRAG_SET"}) {
        shown << Box(&dialog, id)->checkState();
      }
      for (const QString& id : clicks) {
        QTest::mouseClick(Box(&dialog, qPrintable(id)), Qt::LeftButton);
      }
      Close(dialog, exit);
    });

    // If the lambda never ran, shown is still empty and this comparison fails.
    QCOMPARE(shown, expected_shown);
    QCOMPARE(result == QDialog::Accepted, accepted);
    QCOMPARE(dialog.AlwaysTop, after.always_top);
    QCOMPARE(dialog.DragSet, after.drag_set);
    QCOMPARE(dialog.DragWarn, after.drag_warn);
  }

  void FocusStartsOnTheFirstBoxAndTabsInTemplateOrder() {
    COptionsDialog dialog;
    QStringList forward, backward;
    RunModal(dialog, [&] {
      forward << QApplication::focusWidget()->objectName();
      // Four controls take focus, so the fourth Tab wraps to the first box. The way back starts
      // there, and its first step wraps to IDOK.
      for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
      }
      for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backward << QApplication::focusWidget()->objectName();
      }
      Close(dialog, Exit::Escape);
    });
    QCOMPARE(forward, (QStringList{"IDC_ALWAYS_TOP", "IDC_DRAG_WARN", "IDC_DRAG_SET", "IDOK",
                                   "IDC_ALWAYS_TOP"}));
    QCOMPARE(backward, (QStringList{"IDOK", "IDC_DRAG_SET", "IDC_DRAG_WARN", "IDC_ALWAYS_TOP"}));
  }

  void TheFirstBoxShowsItsFocusBeforeAnyKey() {
    COptionsDialog dialog;
    QImage focused, unfocused;
    RunModal(dialog, [&] {
      QCheckBox* first = Box(&dialog, "IDC_ALWAYS_TOP");
      // Without focus on the first box the image stays null, which the check after the loop
      // reports.
      if (QApplication::focusWidget() == first) focused = first->grab().toImage();
      tempalor::testing::Button(dialog, "IDOK")->setFocus(Qt::MouseFocusReason);
      unfocused = first->grab().toImage();
      Close(dialog, Exit::Escape);
    });
    QVERIFY(!focused.isNull());
    QVERIFY(focused != unfocused);
  }

  void MnemonicsToggleTheirBoxes() {
    COptionsDialog dialog;
    // Starting ticked, this box must be unticked by its mnemonic, so both directions of the toggle
    // are covered.
    dialog.DragWarn = 1;
    const struct {
      Qt::Key key;
      const char* id;
      bool checked;
    } presses[] = {{Qt::Key_F, "IDC_ALWAYS_TOP", true},
                   {Qt::Key_W, "IDC_DRAG_WARN", false},
                   {Qt::Key_D, "IDC_DRAG_SET", true}};
    QStringList focus;
    RunModal(dialog, [&] {
      for (const auto& press : presses) {
        // Through the window, where shortcuts are matched; the click follows a moment later.
        QTest::keyClick(dialog.windowHandle(), press.key, Qt::AltModifier);
        // Polls until the click has arrived. A failure returns from the lambda before Close, and
        // RunModal's timer then rejects the dialog.
        QTRY_COMPARE(Box(&dialog, press.id)->isChecked(), press.checked);
        focus << QApplication::focusWidget()->objectName();
      }
      Close(dialog, Exit::Enter);
    });
    QCOMPARE(focus, (QStringList{"IDC_ALWAYS_TOP", "IDC_DRAG_WARN", "IDC_DRAG_SET"}));
    QCOMPARE(dialog.AlwaysTop, 1);
    QCOMPARE(dialog.DragWarn, 0);
    QCOMPARE(dialog.DragSet, 1);
  }

  void TemplateGeometryTextsAndNames() {
    COptionsDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A picture to look at: TEMPALOR_SCREENSHOT_DIR=/tmp ctest -R options_dialog_test
    const QString dir = qEnvironmentVariable("TEMPALOR_SCREENSHOT_DIR");
    if (!dir.isEmpty()) QVERIFY(dialog.grab().save(dir + QStringLiteral("/options_dialog.png")));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Info über vexo"));
    // Built from the dialog's own font, so the expected pixels follow whatever font the machine
    // supplies.
    const DialogUnits du(dialog.font());
    QCOMPARE(dialog.size(), du.Size(212, 101));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));

    // An empty text means that a label's wording is not compared in the loop.
    struct Control {
      const char* id;
      QRect rect;
      QString text;
    };
    // Texts are compared raw: a single & marks the mnemonic letter, && displays one ampersand.
    const Control controls[] = {
        {"IDC_STATIC_ICON", du.Rect(5, 5, 20, 20), {}},
        {"IDC_STATIC_VERSION", du.Rect(35, 5, 150, 20),
         "vexo, Tempalor, Version 20030805\nProgramm zum Setzen von Datei-Timestamps"},
        {"IDC_STATIC_NOTICE", du.Rect(35, 30, 150, 20), {}},
        {"IDC_ALWAYS_TOP", du.Rect(10, 65, 160, 10), "&Fenster immer im Vordergrund halten"},
        {"IDC_DRAG_WARN", du.Rect(10, 75, 160, 10), "&Warnung bei Wechsel in Drag && Drop-Modus"},
        {"IDC_DRAG_SET", du.Rect(10, 85, 160, 10), "&Drag && Drop-Modus permanent aktivieren"},
        {"IDOK", du.Rect(175, 80, 30, 15), "OK"},
    };
    for (const Control& c : controls) {
      auto* w = tempalor::testing::Control(dialog, c.id);
      QVERIFY2(w != nullptr, c.id);
      QCOMPARE(w->geometry(), c.rect);
      if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!c.text.isEmpty()) QCOMPARE(label->text(), c.text);
        // Wrapped or too tall text would be cut off at the bottom.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(), c.id);
      } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
        QCOMPARE(box->text(), c.text);
        QVERIFY2(box->sizeHint().width() <= box->width(), c.id);
      } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        QCOMPARE(button->text(), c.text);
        // The style's preferred width is far wider than the template's; the text must fit.
        QVERIFY2(button->fontMetrics().horizontalAdvance(c.text) + 8 <= button->width(), c.id);
      }
    }
    auto* line = tempalor::testing::Control<QFrame>(dialog, "IDC_STATIC_LINE");
    QVERIFY(line != nullptr);
    QCOMPARE(line->frameShape(), QFrame::HLine);
    QCOMPARE(line->geometry().left(), du.X(5));
    // Subtracts two converted edges, because converting 204 units at once can round to a different
    // width.
    QCOMPARE(line->width(), du.X(209) - du.X(5));

    const QString notice = tempalor::testing::Control<QLabel>(dialog, "IDC_STATIC_NOTICE")->text();
    // One line break means two lines; section('\n', 1) below is the second.
    QCOMPARE(notice.count('\n'), 1);
    QVERIFY(notice.contains(QStringLiteral("morvane")));
    QVERIFY(notice.section('\n', 1).endsWith(QStringLiteral(".example")));

    auto* icon = tempalor::testing::Control<QLabel>(dialog, "IDC_STATIC_ICON");
    QVERIFY(!icon->pixmap().isNull());

    // One button, the default one: no Cancel.
    const auto buttons = dialog.findChildren<QPushButton*>();
    QCOMPARE(buttons.size(), 1);
    QVERIFY(buttons.front()->isDefault());

    // The search is recursive, so a helper widget added at any depth also needs an accessible name
    // and an ID name.
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
      QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
      QVERIFY2(w->objectName().startsWith(QStringLiteral("ID")), qPrintable(w->objectName()));
    }
  }
};

// Supplies main with a QApplication. The .moc include after it is required because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(OptionsDialogTest)
#include "options_dialog_test.moc"
