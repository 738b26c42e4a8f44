// The main window on its own: start-up states, enabling, placement, entry fields, Start.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QtTest>

#include "core/clock.h"
#include "support/controls.h"
#include "support/fake_file_system.h"
#include "support/fixed_clock.h"
#include "support/temp_dir.h"
#include "support/window_events.h"
#include "support/wrapped_file_system.h"
#include "ui/application_name.h"
#include "ui/main_dialog.h"
#include "ui/message_box.h"

using tempalor::FixedClock;
using tempalor::Timestamp;
using tempalor::testing::kCreatedFile;
using tempalor::testing::MTimeOf;
using tempalor::testing::ReadFacts;
using tempalor::testing::TempDir;
using tempalor::ui::CMainDialog;
using tempalor::ui::MessageBox;
using tempalor::ui::MessageIcon;
using tempalor::ui::MessageRecord;

namespace {

// 5 August 2003, 12:00 in Central European summer time.
const Timestamp kToday = Timestamp::FromSeconds(1060077600);

using tempalor::testing::Button;
using tempalor::testing::Control;
using tempalor::testing::Edit;

// The mean colour of a control's inside, away from its edge.
QColor MeanColour(QWidget* control) {
  // Samples the rendered control without its border: the middle half of the rows and the middle
  // three quarters of the columns. An image of 80 by 24 pixels is read in columns 10 to 69 and
  // rows 6 to 17. The label lies in that area and counts towards the mean. The control must be big
  // enough to leave at least one pixel there, because n is the divisor below.
  const QImage image = control->grab().toImage();
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
    for (int x = image.width() / 8; x < image.width() * 7 / 8; ++x) {
      const QColor c = image.pixelColor(x, y);
      r += c.red();
      g += c.green();
      b += c.blue();
      ++n;
    }
  }
  // The conversion to int cuts the fraction off, so a mean of 127.9 becomes 127. That is far below
  // the thresholds the callers use.
  return QColor(int(r / n), int(g / n), int(b / n));
}

// Adds the absolute differences of the three channels, which gives 0 for equal colours and 765 for
// black against white; alpha does not count. Two greys of 239 and 200 are 3 * 39 = 117 apart, so a
// threshold of 100 asks for about 33 steps in each channel.
int Distance(const QColor& a, const QColor& b) {
  return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

// Roles not named here keep what a default-constructed QPalette gives them. setColor() without a
// colour group sets the active, inactive and disabled group alike, so a disabled control gets
// these same colours from the palette.
QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(53, 53, 53));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(35, 35, 35));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Button, QColor(60, 60, 60));
  dark.setColor(QPalette::ButtonText, Qt::white);
  dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
  dark.setColor(QPalette::HighlightedText, Qt::black);
  return dark;
}

// Shows the window and runs the event loop until it is the active one; the result is false when
// that does not happen within Qt's time limit. Tests that look at focusWidget(), or depend on a
// field gaining or losing the focus, need this rather than a bare show(), since a widget has the
// focus only in an active window.
bool ShowActive(QWidget& dialog) {
  dialog.show();
  dialog.activateWindow();
  return QTest::qWaitForWindowActive(&dialog);
}

}  // namespace

// Qt Test calls each private slot as a test, once per row where a slot of the same name with _data
// supplies rows. Each test builds its own CMainDialog and finds the controls by object name.
// Settings such as SetDate, LastDate or WindowPos are filled in between construction and show(),
// because the controls and the window's place are expected to follow them once the dialog is
// shown.
class MainDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test and each data row. While recording is on, a message is taken down
  // instead of opening a modal box, which would hold the test until somebody answered it.
  void init() { MessageBox::StartRecording(); }

  // Runs after the test function has returned, when its local dialogs are already destroyed. It
  // runs after a failed test too, so recording does not carry over into the next one.
  void cleanup() {
    // A test may have stopped the recording itself, as the one for the start-up warning does, so
    // this call can be the second in a row.
    MessageBox::StopRecording();
    // Every window a test opened has gone with it.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
  }

  void FirstStartHasTheDocumentedStates() {
    // The clock stands still at kToday, so the date expected in the entry field does not depend on
    // the day the test is run. It is declared before the dialog and therefore outlives it.
    FixedClock clock(kToday);
    CMainDialog dialog(tempalor::RealFileSystem(), clock);
    // Only DragWarn is set; DragSet is left as constructed. The check for an empty record list
    // further down then shows that DragWarn alone raises no box, in contrast to the start-up
    // warning test, which sets both.
    dialog.DragWarn = 1;
    QVERIFY(ShowActive(dialog));

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tempalor"));
    QVERIFY(!Button(dialog, "IDC_SET_DATE")->isChecked());
    QVERIFY(!Button(dialog, "IDC_SET_TIME")->isChecked());
    QVERIFY(!Button(dialog, "IDC_DRAGDROP")->isChecked());
    for (const char* id : {"IDC_DRAGDROP", "IDC_START", "IDC_NEW_DATE", "IDC_NEW_TIME"}) {
      QVERIFY2(!Control(dialog, id)->isEnabled(), id);
    }
    for (const char* id : {"IDC_SELECT_FILES", "IDC_COPY_DATE", "IDC_COPY_TIME", "IDC_ENTER"}) {
      QVERIFY2(Control(dialog, id)->isEnabled(), id);
    }
    // The dialog is on screen by now, so a false isVisible() means that the button itself is
    // hidden. It is still enabled, as the loop above has checked.
    QVERIFY(!Button(dialog, "IDC_ENTER")->isVisible());
    QCOMPARE(Edit(dialog, "IDC_NEW_DATE")->text(), QStringLiteral("05.08.2003"));
    // With no stored values the date comes from the clock but the time does not: kToday is noon,
    // and the field shows midnight.
    QCOMPARE(Edit(dialog, "IDC_NEW_TIME")->text(), QStringLiteral("00:00:00"));
    QCOMPARE(Control<QListView>(dialog, "IDC_FILE_LIST")->model()->rowCount(), 0);
    QCOMPARE(QApplication::focusWidget(), Control(dialog, "IDC_FILE_LIST"));
    QVERIFY(MessageBox::TakeRecords().empty());

    // Not placed, so centred on the free area of the screen.
    const QRect area = dialog.screen()->availableGeometry();
    // QRect::center() rounds to whole pixels, so a frame and an area of which one is odd and the
    // other even in size can differ by one even when centred exactly.
    QVERIFY(qAbs(dialog.frameGeometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(dialog.frameGeometry().center().y() - area.center().y()) <= 1);
    // Not resizable, no maximise button.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    // The same flags are looked at again in the template test, there with both switches on.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
  }

  void ControlsFollowTheTemplate() {
    CMainDialog dialog;
    dialog.SetDate = dialog.SetTime = 1;  // so that every control is enabled
    dialog.show();
    // Tab order: the template's, without the fields that are no tab stops and the hidden
    // default button.
    const QStringList expected = {
        "IDC_FILE_LIST", "IDC_COPY_DATE", "IDC_NEW_DATE", "IDC_SET_DATE", "IDC_COPY_TIME",
        "IDC_NEW_TIME",  "IDC_SET_TIME",  "IDC_DRAGDROP", "IDC_START",    "IDC_SELECT_FILES"};
    QStringList order;
    // The walk notes the current control and then moves on to the next tab stop, as many times as
    // there are expected names. After the last one it has to stand on the list again, which proves
    // that no further stop was left out of the comparison.
    QWidget* w = Control(dialog, "IDC_FILE_LIST");
    for (int i = 0; i < expected.size(); ++i) {
      order << w->objectName();
      // A do loop, because the current control is itself a tab stop and a loop testing first would
      // never leave it. The focus chain is a ring through the window's widgets, including ones
      // that take no Tab, are hidden or are disabled, and those are passed over here.
      do {
        w = w->nextInFocusChain();
      } while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled());
    }
    QCOMPARE(order, expected);
    QCOMPARE(w->objectName(), expected.first());  // and round again

    // Texts with their mnemonics, and every control named for assistive tools.
    QCOMPARE(Button(dialog, "IDC_SET_DATE")->text(), QStringLiteral("&Datum"));
    QCOMPARE(Button(dialog, "IDC_SET_TIME")->text(), QStringLiteral("&Zeit"));
    // A doubled ampersand stands for a literal one, so the button reads Drag&Drop and its mnemonic
    // is R. The mnemonics of the five labelled buttons, D, Z, R, S and A, must stay distinct: with
    // two alike, Alt and the letter would no longer click a button but only move between them.
    QCOMPARE(Button(dialog, "IDC_DRAGDROP")->text(), QStringLiteral("D&rag&&Drop"));
    QCOMPARE(Button(dialog, "IDC_START")->text(), QStringLiteral("&Start!"));
    QCOMPARE(Button(dialog, "IDC_SELECT_FILES")->text(), QStringLiteral("Dateien &auswählen..."));
    QCOMPARE(Button(dialog, "IDC_COPY_DATE")->text(), QStringLiteral("-->"));
    // findChildren() goes down the whole tree and also returns widgets that Qt makes for itself,
    // such as a viewport. The name prefix picks out the dialog's own controls.
    for (QWidget* control : dialog.findChildren<QWidget*>()) {
      if (control->objectName().startsWith(QLatin1String("IDC_"))) {
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
      }
    }
    for (const char* id : {"IDC_SET_DATE", "IDC_SET_TIME", "IDC_DRAGDROP"}) {
      QVERIFY2(Button(dialog, id)->isCheckable(), id);
    }
    for (const char* id : {"IDC_CUR_DATE", "IDC_CUR_TIME", "IDC_STATUS_LINE"}) {
      QVERIFY2(Edit(dialog, id)->isReadOnly(), id);
    }

    // A main window of its own: a taskbar entry, a minimise button and no maximise button.
    QCOMPARE(dialog.windowType(), Qt::Window);
    QVERIFY(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));

    // Proportions of the template: the list spans the width, the buttons stand in a row.
    const QRect list = Control(dialog, "IDC_FILE_LIST")->geometry();
    QCOMPARE(list.topLeft(), QPoint(0, 0));
    QCOMPARE(list.width(), dialog.width());
    // QRect::right() is left + width - 1, the last column inside the rectangle; a button flush
    // with the edge therefore ends at width() - 1.
    QCOMPARE(Button(dialog, "IDC_START")->geometry().right(), dialog.width() - 1);
    QCOMPARE(Button(dialog, "IDC_DRAGDROP")->geometry().top(),
             Button(dialog, "IDC_START")->geometry().top());
    QCOMPARE(Control(dialog, "IDC_CUR_DATE")->geometry().width(),
             Control(dialog, "IDC_NEW_DATE")->geometry().width());
    // Together with the list starting at the top left corner, this keeps the template's rows
    // within the height of the window.
    QVERIFY(Control(dialog, "IDC_CUR_TIME")->geometry().bottom() < dialog.height());
  }

  void WindowPosPlacesTheFrame_data() {
    // The stored text is left, top, right and bottom of the frame, as closing the dialog writes
    // it. Only the first two place the window. The corner column is not read in rows that expect
    // centring, hence the empty point.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QPoint>("corner");
    QTest::newRow("four numbers") << "100 50 580 330" << false << QPoint(100, 50);
    // A negative place is obeyed and not moved back into view, as it may belong to a second screen
    // on the left.
    QTest::newRow("off the screen") << "-1200 40 -720 320" << false << QPoint(-1200, 40);
    // Leading and repeated blanks are skipped, and whatever follows the fourth number is ignored.
    QTest::newRow("blanks and a tail") << "  7  9 1 2 x" << false << QPoint(7, 9);
    // Fewer than four readable numbers count as no place at all, even though the two that matter
    // are there. The damaged row fails the same way at its second number.
    QTest::newRow("two numbers") << "100 50" << true << QPoint();
    QTest::newRow("empty") << "" << true << QPoint();
    QTest::newRow("damaged") << "100 x 3 4" << true << QPoint();
  }
  void WindowPosPlacesTheFrame() {
    QFETCH(QString, stored);
    QFETCH(bool, centred);
    QFETCH(QPoint, corner);
    CMainDialog dialog;
    dialog.WindowPos = stored.toStdString();
    // Taken before show(), so that the comparison below catches a start-up that applies the stored
    // rectangle. The first row would make the frame 580 - 100 = 480 by 330 - 50 = 280.
    const QSize size = dialog.size();
    dialog.show();
    QCOMPARE(dialog.size(), size);  // the template's size, whatever was stored
    if (centred) {
      const QRect area = dialog.screen()->availableGeometry();
      QVERIFY(qAbs(dialog.frameGeometry().center().x() - area.center().x()) <= 1);
    } else {
      // The stored corner is that of the frame, title bar included, so it is compared with
      // frameGeometry() and not with geometry().
      QCOMPARE(dialog.frameGeometry().topLeft(), corner);
    }
  }

  // A real box this time, not the recorded one: where it stands is what is looked at.
  void TheStartUpWarningStandsWhereTheWindowWillAppear_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("no stored place") << "";
    QTest::newRow("stored place") << "100 50 580 330";
  }
  void TheStartUpWarningStandsWhereTheWindowWillAppear() {
    QFETCH(QString, stored);
    // init() has started the recording, and a recorded message has no window whose place could be
    // measured.
    MessageBox::StopRecording();
    CMainDialog dialog;
    // Both are needed for the warning.
    dialog.DragSet = dialog.DragWarn = 1;
    dialog.WindowPos = stored.toStdString();
    QRect box;
    // Starts as true, so that the check below can only pass if the timer's function has run and
    // seen the dialog hidden.
    bool window_visible = true;
    // Queued before show(), because show() does not return while the modal box is open. The box
    // runs its own event loop, the timer fires in it, and accept() lets show() go on. The
    // references stay valid, since the locals live until after show() has returned.
    QTimer::singleShot(0, &dialog, [&] {
      auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (open == nullptr) return;
      // The place has to be read before accept(), which closes the box.
      box = open->frameGeometry();
      window_visible = dialog.isVisible();
      open->accept();
    });
    // Should the first timer come before the box is up, nobody would answer it and show() would
    // never return. This one closes whatever modal window is still open after five seconds; with
    // the dialog as its context, it is dropped when the dialog is destroyed first.
    QTimer::singleShot(5000, &dialog, [] {
      if (QWidget* open = QApplication::activeModalWidget()) open->close();
    });
    dialog.show();
    // Still null if the timer found no message box, so this is also the check that the warning
    // appeared at all.
    QVERIFY(!box.isNull());
    QVERIFY(!window_visible);  // the warning comes first
    // Centred over the window as it then appears, give or take the rounding of the box's
    // own layout.
    const QPoint off = box.center() - dialog.frameGeometry().center();
    QVERIFY2(qAbs(off.x()) <= 4 && qAbs(off.y()) <= 4,
             qPrintable(QStringLiteral("box %1,%2 window %3,%4")
                            .arg(box.center().x())
                            .arg(box.center().y())
                            .arg(dialog.frameGeometry().center().x())
                            .arg(dialog.frameGeometry().center().y())));
  }

  void PressedTogglesArePlainlyPressed_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("dark");
    for (const char* style : {"Fusion", "Windows"}) {
      QTest::newRow(style) << style << false;
      QTest::newRow(qPrintable(QStringLiteral("%1, dark").arg(style))) << style << true;
    }
  }
  void PressedTogglesArePlainlyPressed() {
    QFETCH(QString, style);
    QFETCH(bool, dark);
    // Declared before the dialog and so destroyed after it, also when a failed check returns early
    // and the resets at the end are not reached. setStyle() does not take ownership, so the style
    // has to outlive the widgets that use it.
    std::unique_ptr<QStyle> look(QStyleFactory::create(style));
    QVERIFY(look != nullptr);
    CMainDialog dialog;
    dialog.setStyle(look.get());
    dialog.SetDate = 1;
    dialog.SetTime = 0;
    // A style set on a widget is not passed on to its children, so each one is given it. The
    // palette set next does pass down from the dialog.
    for (QWidget* w : dialog.findChildren<QWidget*>()) w->setStyle(look.get());
    dialog.setPalette(dark ? DarkPalette() : look->standardPalette());
    dialog.show();
    // Two toggles of one kind in one window, the first switched on by SetDate and the second off
    // by SetTime, so the pressed state is the main difference between them. What their labels add
    // to the means is small beside the threshold.
    const QColor pressed = MeanColour(Button(dialog, "IDC_SET_DATE"));
    const QColor released = MeanColour(Button(dialog, "IDC_SET_TIME"));
    // One shade of grey is what the styles give on their own; this must be far more.
    QVERIFY2(Distance(pressed, released) >= 100,
             qPrintable(QStringLiteral("%1 vs %2").arg(pressed.name()).arg(released.name())));
    // A pressed toggle that is disabled still differs from a released one.
    Button(dialog, "IDC_SET_TIME")->setChecked(true);
    Button(dialog, "IDC_SET_TIME")->setEnabled(false);
    // Compared with the colour this same button had when released and enabled, so the label plays
    // no part. The limit is lower than above because a disabled control is drawn paler.
    QVERIFY(Distance(MeanColour(Button(dialog, "IDC_SET_TIME")), released) >= 60);
    for (QWidget* w : dialog.findChildren<QWidget*>()) w->setStyle(nullptr);
    dialog.setStyle(nullptr);
  }

  void TheFocusShowsFromTheStart() {
    CMainDialog dialog;
    QVERIFY(ShowActive(dialog));
    QWidget* list = Control(dialog, "IDC_FILE_LIST");
    QCOMPARE(QApplication::focusWidget(), list);
    // The empty list looks different with the focus than without it, before any key.
    const QImage focused = list->grab().toImage();
    // The focus moves without any key having been pressed, so the two pictures differ by the focus
    // alone and not by a change to keyboard navigation.
    Button(dialog, "IDC_SELECT_FILES")->setFocus(Qt::MouseFocusReason);
    const QImage unfocused = list->grab().toImage();
    QVERIFY(focused != unfocused);
    // The frame is the style's own, whole, however the list paints it: the same pixels as the
    // style drawing it in one go over the unfocused list.
    QImage expected = unfocused.convertToFormat(focused.format());
    {
      const QWidget* viewport = static_cast<QListView*>(list)->viewport();
      // Lives in a block of its own, because the painter must be finished before the image is
      // compared.
      QPainter painter(&expected);
      // grab() pictures the whole list with its border, while the frame belongs to the viewport.
      // The shift lets the rectangle below be given in viewport coordinates.
      painter.translate(viewport->geometry().topLeft());
      QStyleOptionFocusRect option;
      option.initFrom(list);
      // Some styles, Fusion among them, draw a focus rectangle only when told that the focus is
      // shown for the keyboard. Without the second flag the expected picture could be left without
      // a frame.
      option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
      // One pixel in from the viewport's edge on each side; the list has to draw its frame at the
      // same inset for the pixels to match.
      option.rect = viewport->rect().adjusted(1, 1, -1, -1);
      option.backgroundColor = list->palette().color(QPalette::Base);
      list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, list);
    }
    QCOMPARE(focused, expected);
  }

  void AlwaysTopPutsTheWindowOnTop() {
    CMainDialog dialog;
    dialog.AlwaysTop = 1;
    dialog.show();
    QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    // Unticked in the options, whose closing applies it.
    QVERIFY(
        tempalor::testing::ChooseOptionsEntry(dialog, [](tempalor::ui::COptionsDialog& options) {
          // Runs while the options dialog is open. The tick alone changes nothing yet; the click
          // on IDOK closes the options, and the main dialog then takes the value over.
          Control<QCheckBox>(options, "IDC_ALWAYS_TOP")->setChecked(false);
          QTest::mouseClick(Button(options, "IDOK"), Qt::LeftButton);
        }));
    QCOMPARE(dialog.AlwaysTop, 0);
    QVERIFY(dialog.isVisible());  // changing the layer does not end the dialog
    // Changing a widget's window flags through QWidget hides the widget, which is why visibility
    // is checked along with the flag.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowStaysOnTopHint));
    // The QWindow behind the widget holds flags of its own, and these are what the window system
    // goes by, so the widget's flag alone would not prove the change.
    QVERIFY(!(dialog.windowHandle()->flags() & Qt::WindowStaysOnTopHint));
  }

  void StartUpSetsTheControlsFromTheSettings() {
    FixedClock clock(kToday);
    CMainDialog dialog(tempalor::RealFileSystem(), clock);
    dialog.SetDate = 7;  // any value but 0 is on
    dialog.SetTime = 0;
    // Commas separate as well as dots do, and the single-digit year 3 is read as 2003.
    dialog.LastDate = "5,3,3";
    // The hour 25 is brought down to 23, the minute 7 is kept, and the seconds that are not given
    // become 0.
    dialog.LastTime = "25:7";
    dialog.show();
    QVERIFY(Button(dialog, "IDC_SET_DATE")->isChecked());
    QVERIFY(!Button(dialog, "IDC_SET_TIME")->isChecked());
    // Both are normalised, also the one whose field is disabled.
    QCOMPARE(Edit(dialog, "IDC_NEW_DATE")->text(), QStringLiteral("05.03.2003"));
    QCOMPARE(Edit(dialog, "IDC_NEW_TIME")->text(), QStringLiteral("23:07:00"));
    QVERIFY(!Edit(dialog, "IDC_NEW_TIME")->isEnabled());
    // The template leaves Start enabled, and an empty list does not change that.
    QVERIFY(Button(dialog, "IDC_START")->isEnabled());
    // One switch is enough for the toggle, here the date switch alone.
    QVERIFY(Button(dialog, "IDC_DRAGDROP")->isEnabled());
  }

  void CommandLineFileIsListedAndShown() {
    TempDir dir;
    const std::string file = dir.MakeFile("a b.txt");
    CMainDialog dialog;
    // The blank in the name must not split the path into two entries.
    dialog.CommandLineFiles = {file};
    dialog.show();
    auto* list = Control<QListView>(dialog, "IDC_FILE_LIST");
    QCOMPARE(list->model()->rowCount(), 1);
    QCOMPARE(list->model()->index(0, 0).data().toString(), QString::fromStdString(file));
    // The times of the file are shown below although no entry is selected.
    QVERIFY(list->selectionModel()->selectedIndexes().isEmpty());
    QCOMPARE(Edit(dialog, "IDC_CUR_DATE")->text(), QStringLiteral("05.08.2003"));
    QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("14:03:27"));
    // section() with start 1 returns everything after the first semicolon, hence the leading blank
    // in the expected text. The part before the semicolon is left out of the comparison.
    QCOMPARE(Edit(dialog, "IDC_STATUS_LINE")->text().section(QLatin1Char(';'), 1),
             QStringLiteral(" 06.08.2003, 09:00:00 letzter Zugriff"));
    // No switch on: Start is off.
    QVERIFY(!Button(dialog, "IDC_START")->isEnabled());
  }

  void CommandLineFileWithoutStatusShowsNothing() {
    CMainDialog dialog;
    // Quotes, blanks and the tail stay in the entry as they were given: a name passed in is listed
    // as one piece and not parsed like a command line.
    dialog.CommandLineFiles = {"\"/no/such file\" two"};
    dialog.show();
    QCOMPARE(dialog.FileListEntries(), std::vector<std::string>{"\"/no/such file\" two"});
    // The entry stays in the list even though no status can be read for it; only the fields that
    // would show its times remain empty.
    QCOMPARE(Edit(dialog, "IDC_CUR_DATE")->text(), QString());
    QCOMPARE(Edit(dialog, "IDC_STATUS_LINE")->text(), QString());
  }

  // The rule these rows spell out: the toggle is enabled when either switch is on. Start is
  // disabled when both are off and enabled when a switch is on and the list has an entry. With a
  // switch on and an empty list Start keeps the state it had, which is why start_before is a
  // column of its own.
  void UpdateCommandStatesFollowsTheRule_data() {
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("time");
    QTest::addColumn<bool>("entry");
    QTest::addColumn<bool>("start_before");
    QTest::addColumn<bool>("drag_drop");
    QTest::addColumn<bool>("start");
    // date, time, list has an entry, Start before -> toggle, Start
    QTest::newRow("off off, entry") << false << false << true << true << false << false;
    QTest::newRow("off off, empty") << false << false << false << true << false << false;
    QTest::newRow("date, entry, was off") << true << false << true << false << true << true;
    QTest::newRow("time, entry, was off") << false << true << true << false << true << true;
    QTest::newRow("both, entry") << true << true << true << false << true << true;
    QTest::newRow("date, empty, was off") << true << false << false << false << true << false;
    // The counterpart of the row above: date on, list empty, and Start stays enabled because it
    // was enabled before.
    QTest::newRow("date, empty, was on") << true << false << false << true << true << true;
    QTest::newRow("time, empty, was off") << false << true << false << false << true << false;
  }
  void UpdateCommandStatesFollowsTheRule() {
    QFETCH(bool, date);
    QFETCH(bool, time);
    QFETCH(bool, entry);
    QFETCH(bool, start_before);
    QFETCH(bool, drag_drop);
    QFETCH(bool, start);
    CMainDialog dialog;
    // The file need not exist, since the rule goes by the number of entries.
    if (entry) dialog.CommandLineFiles = {"/no/such/file"};
    dialog.show();
    Button(dialog, "IDC_DRAGDROP")->setChecked(true);
    // Set to the opposite of what the row wants, because the click below flips it. setChecked()
    // does not emit clicked(), so a real click is needed as the trigger.
    Button(dialog, "IDC_SET_DATE")->setChecked(!date);
    Button(dialog, "IDC_SET_TIME")->setChecked(time);
    // Comes last in the preparation, so that none of the other settings can alter the state the
    // rule is to start from.
    Button(dialog, "IDC_START")->setEnabled(start_before);
    // The click turns the date switch as the row has it, and the rule runs.
    QTest::mouseClick(Button(dialog, "IDC_SET_DATE"), Qt::LeftButton);
    QCOMPARE(Button(dialog, "IDC_SET_DATE")->isChecked(), date);
    QCOMPARE(Button(dialog, "IDC_DRAGDROP")->isEnabled(), drag_drop);
    QCOMPARE(Button(dialog, "IDC_START")->isEnabled(), start);
    QCOMPARE(Edit(dialog, "IDC_NEW_DATE")->isEnabled(), date);
    QCOMPARE(Edit(dialog, "IDC_NEW_TIME")->isEnabled(), time);
    // Disabling leaves the toggle's state alone.
    QVERIFY(Button(dialog, "IDC_DRAGDROP")->isChecked());
  }

  void SwitchClicksReevaluateTheCommands() {
    CMainDialog dialog;
    dialog.SetDate = 1;
    dialog.show();
    auto* new_date = Edit(dialog, "IDC_NEW_DATE");
    // A full date different from the one shown at start, so that a switch which refilled the field
    // would be noticed.
    new_date->setText(QStringLiteral("01.02.2004"));
    QTest::mouseClick(Button(dialog, "IDC_SET_DATE"), Qt::LeftButton);
    QVERIFY(!new_date->isEnabled());
    QVERIFY(!Button(dialog, "IDC_START")->isEnabled());
    QCOMPARE(new_date->text(), QStringLiteral("01.02.2004"));
    // Back on with an empty list: Start stays off.
    QTest::mouseClick(Button(dialog, "IDC_SET_DATE"), Qt::LeftButton);
    QVERIFY(new_date->isEnabled());
    QCOMPARE(new_date->text(), QStringLiteral("01.02.2004"));
    QVERIFY(!Button(dialog, "IDC_START")->isEnabled());
    QVERIFY(Button(dialog, "IDC_DRAGDROP")->isEnabled());
  }

  void LeavingOrEnterNormalises_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("focus_stays");
    // Two parts are not enough for a date, so the clock's day replaces the entry; it does not
    // become 5 March of the current year.
    QTest::newRow("date, Tab") << "IDC_NEW_DATE"
                               << "5.3" << int(Qt::Key_Tab) << "05.08.2003" << false;
    // Year 4 is read as 2004, while 99 in the next row becomes 1999. That row also shows that the
    // day is not fitted to the month: 31 February stays as typed.
    QTest::newRow("date, Enter") << "IDC_NEW_DATE"
                                 << "5.3.4" << int(Qt::Key_Return) << "05.03.2004" << true;
    QTest::newRow("date, keypad Enter") << "IDC_NEW_DATE"
                                        << "31.2.99" << int(Qt::Key_Enter) << "31.02.1999" << true;
    QTest::newRow("time, Shift+Tab") << "IDC_NEW_TIME"
                                     << "7:5" << int(Qt::Key_Backtab) << "07:05:00" << false;
    // A lone number is the hour. 99 is cut to 23, and minutes and seconds are filled with 0.
    QTest::newRow("time, Enter") << "IDC_NEW_TIME"
                                 << "99" << int(Qt::Key_Return) << "23:00:00" << true;
  }
  void LeavingOrEnterNormalises() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, shown);
    QFETCH(bool, focus_stays);
    FixedClock clock(kToday);
    CMainDialog dialog(tempalor::RealFileSystem(), clock);
    // Both switches on, because either field can be the row's target and a disabled one could not
    // take the focus.
    dialog.SetDate = dialog.SetTime = 1;
    QVERIFY(ShowActive(dialog));
    QLineEdit* edit = Edit(dialog, qPrintable(field));
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    // keyClicks() inserts at the cursor, so the value filled in at start has to go first.
    edit->clear();
    QTest::keyClicks(edit, typed);
    // While the typing goes on the text stays raw; it is normalised by the key that follows,
    // either because Tab takes the focus away or because Enter asks for it.
    QCOMPARE(edit->text(), typed);
    QTest::keyClick(edit, Qt::Key(key));
    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->hasFocus(), focus_stays);
    QVERIFY(dialog.isVisible());  // Enter never closes
  }

  void ADialogTakingTheFocusNormalises() {
    FixedClock clock(kToday);
    CMainDialog dialog(tempalor::RealFileSystem(), clock);
    dialog.SetDate = 1;
    QVERIFY(ShowActive(dialog));
    QLineEdit* edit = Edit(dialog, "IDC_NEW_DATE");
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("x"));
    // The focus is lost here to another window and not to another control of the dialog, so the
    // field has to react to that as well. The wait makes sure the change has been delivered before
    // the text is compared.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(edit->text(), QStringLiteral("05.08.2003"));
  }

  void EnterOnOtherControlsChangesNothing_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("list") << "IDC_FILE_LIST";
    QTest::newRow("date switch") << "IDC_SET_DATE";
    QTest::newRow("toggle") << "IDC_DRAGDROP";
  }
  void EnterOnOtherControlsChangesNothing() {
    QFETCH(QString, control);
    TempDir dir;
    const std::string file = dir.MakeFile("f");
    CMainDialog dialog;
    // With a switch on and a file listed Start is enabled, so an Enter that reached it would write
    // the file. The modification time checked at the end shows that it did not.
    dialog.SetDate = 1;
    dialog.CommandLineFiles = {file};
    QVERIFY(ShowActive(dialog));
    QWidget* target = Control(dialog, qPrintable(control));
    target->setFocus();
    // Read after the focus has moved and before the key, so that only the effect of Enter is
    // compared.
    const bool date_on = Button(dialog, "IDC_SET_DATE")->isChecked();
    const bool toggle_on = Button(dialog, "IDC_DRAGDROP")->isChecked();
    QTest::keyClick(target, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(QApplication::focusWidget(), target);
    QCOMPARE(Button(dialog, "IDC_SET_DATE")->isChecked(), date_on);
    QCOMPARE(Button(dialog, "IDC_DRAGDROP")->isChecked(), toggle_on);
    QCOMPARE(MTimeOf(file), kCreatedFile);
    QVERIFY(MessageBox::TakeRecords().empty());
  }

  void CopyButtonsWithNothingShownDoNothing_data() {
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("toggle");
    QTest::newRow("date") << "IDC_COPY_DATE"
                          << "IDC_NEW_DATE"
                          << "IDC_SET_DATE";
    QTest::newRow("time") << "IDC_COPY_TIME"
                          << "IDC_NEW_TIME"
                          << "IDC_SET_TIME";
  }
  // With no file listed the current fields are empty. The click must then neither touch the target
  // field nor turn its switch on, as it would when there is something to copy.
  void CopyButtonsWithNothingShownDoNothing() {
    QFETCH(QString, copy);
    QFETCH(QString, field);
    QFETCH(QString, toggle);
    CMainDialog dialog;
    dialog.show();
    const QString before = Edit(dialog, qPrintable(field))->text();
    QTest::mouseClick(Button(dialog, qPrintable(copy)), Qt::LeftButton);
    QCOMPARE(Edit(dialog, qPrintable(field))->text(), before);
    QVERIFY(!Button(dialog, qPrintable(toggle))->isChecked());
    QVERIFY(!Edit(dialog, qPrintable(field))->isEnabled());
  }

  void CopyButtonsCopySwitchOnAndNormalise_data() {
    // The values streamed into a row must have exactly the column's type, hence the casts to
    // qint64 below.
    QTest::addColumn<qint64>("mtime");
    QTest::addColumn<QString>("copy");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<QString>("shown");
    QTest::newRow("date") << qint64(kCreatedFile) << "IDC_COPY_DATE"
                          << "IDC_NEW_DATE"
                          << "IDC_SET_DATE"
                          << "05.08.2003";
    QTest::newRow("time") << qint64(kCreatedFile) << "IDC_COPY_TIME"
                          << "IDC_NEW_TIME"
                          << "IDC_SET_TIME"
                          << "14:03:27";
    // A year the entry does not accept is brought to its bound.
    QTest::newRow("date of 1975") << qint64(170848800) << "IDC_COPY_DATE"
                                  << "IDC_NEW_DATE"
                                  << "IDC_SET_DATE"
                                  << "01.06.1980";
  }
  void CopyButtonsCopySwitchOnAndNormalise() {
    // 170848800 is 1 June 1975. Day and month are kept and only the year is raised, to 1980.
    QFETCH(qint64, mtime);
    QFETCH(QString, copy);
    QFETCH(QString, field);
    QFETCH(QString, toggle);
    QFETCH(QString, shown);
    TempDir dir;
    CMainDialog dialog;
    dialog.CommandLineFiles = {dir.MakeFile("f", "x", mtime)};
    dialog.show();
    // The file is listed but no switch is on, so Start is off. The copy click turns the switch on
    // and the commands are evaluated again, which enables Start without a click on the switch
    // itself.
    QVERIFY(!Button(dialog, "IDC_START")->isEnabled());
    QTest::mouseClick(Button(dialog, qPrintable(copy)), Qt::LeftButton);
    QCOMPARE(Edit(dialog, qPrintable(field))->text(), shown);
    QVERIFY(Button(dialog, qPrintable(toggle))->isChecked());
    QVERIFY(Edit(dialog, qPrintable(field))->isEnabled());
    QVERIFY(Button(dialog, "IDC_START")->isEnabled());
    QVERIFY(Button(dialog, "IDC_DRAGDROP")->isEnabled());
    // A second copy leaves the switch on.
    QTest::mouseClick(Button(dialog, qPrintable(copy)), Qt::LeftButton);
    QVERIFY(Button(dialog, qPrintable(toggle))->isChecked());
  }

  void StartWritesTheFileAndKeepsTheShownTimes_data() {
    QTest::addColumn<int>("how");  // 0 click, 1 Enter on Start, 2 Alt+S
    QTest::newRow("click") << 0;
    QTest::newRow("Enter on Start") << 1;
    QTest::newRow("mnemonic") << 2;
  }
  void StartWritesTheFileAndKeepsTheShownTimes() {
    QFETCH(int, how);
    TempDir dir;
    const std::string file = dir.MakeFile("plain.txt");
    // Taken before the dialog exists, so the comparison covers the listing of the file as well as
    // the run.
    const auto before = ReadFacts(file);
    CMainDialog dialog;
    dialog.CommandLineFiles = {file};
    dialog.SetDate = dialog.SetTime = 1;
    dialog.LastDate = "24.12.2010";
    dialog.LastTime = "18:30";
    QVERIFY(ShowActive(dialog));
    QPushButton* start = Button(dialog, "IDC_START");
    QVERIFY(start->isEnabled());
    if (how == 0) QTest::mouseClick(start, Qt::LeftButton);
    // Enter presses Start only when Start has the focus; on other controls it changes nothing.
    if (how == 1) {
      start->setFocus();
      QTest::keyClick(start, Qt::Key_Return);
    }
    if (how == 2) {
      QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);
      QTest::qWait(200);  // a mnemonic clicks with a short animation
    }
    // 17:30 in UTC, as Central European winter time is one hour ahead. The comparison is repeated
    // until it holds or times out, because the mnemonic's click may take effect with a delay.
    QTRY_COMPARE(MTimeOf(file), 1293211800);  // 24.12.2010 18:30:00 CET
    auto after = ReadFacts(file);
    // Setting a file's times writes access and modification time together, so the run has to hand
    // the old access time back; the nanoseconds show that it is not rounded.
    QCOMPARE(after.atime.tv_sec, before.atime.tv_sec);
    QCOMPARE(after.atime.tv_nsec, before.atime.tv_nsec);
    QCOMPARE(after.contents, before.contents);
    QCOMPARE(after.mode, before.mode);
    // The current fields keep the times from before the change; the status line shows the
    // progress line with the old time.
    QCOMPARE(Edit(dialog, "IDC_CUR_DATE")->text(), QStringLiteral("05.08.2003"));
    QCOMPARE(Edit(dialog, "IDC_CUR_TIME")->text(), QStringLiteral("14:03:27"));
    QCOMPARE(Edit(dialog, "IDC_STATUS_LINE")->text(),
             QString::fromStdString(file) + QStringLiteral(" 05.08.2003 14:03:27"));
    QCOMPARE(Edit(dialog, "IDC_STATUS_LINE")->cursorPosition(), 0);  // where the path starts
    QVERIFY(MessageBox::TakeRecords().empty());
    QVERIFY(dialog.isVisible());
  }

  void StartReportsSkippedEntriesInOneErrorBox() {
    TempDir dir;
    const std::string sub = dir / "sub";
    QVERIFY(QDir().mkdir(QString::fromStdString(sub)));
    CMainDialog dialog;
    dialog.CommandLineFiles = {sub};
    dialog.SetDate = 1;
    QString line_while_box_open;
    // Starts the recording again, this time with a function that is called when the box would
    // open. It reads the status line at that moment, which the test could not do after the click
    // has returned.
    MessageBox::StartRecording([&](const MessageRecord&) {
      line_while_box_open = Edit(dialog, "IDC_STATUS_LINE")->text();
    });
    dialog.show();
    QTest::mouseClick(Button(dialog, "IDC_START"), Qt::LeftButton);
    const auto boxes = MessageBox::TakeRecords();
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].icon, MessageIcon::Error);
    QCOMPARE(boxes[0].caption, tempalor::ui::ApplicationName());
    // Only the three counts at the end are compared: the directory is counted once, and the two
    // other kinds are listed with 0.
    QVERIFY(boxes[0].text.endsWith(
        QStringLiteral("Schreibgeschützte Dateien: 0\nVerzeichnisse: 1\nNetzwerkdateien: 0")));
    QCOMPARE(line_while_box_open, QStringLiteral("Verzeichnis kann nicht modifiziert werden! (%1)")
                                      .arg(QString::fromStdString(sub)));
  }

  void ALongRunRepaintsTheStatusLineNowAndThen() {
    // A file system slow enough that the run takes a while: 1 ms a file.
    tempalor::testing::FakeFileSystem fake;
    // Passes calls on to the fake and holds up each read, so the run has a known minimum length
    // and touches no real file. Both are declared before the dialog, which works on them until it
    // is destroyed.
    tempalor::testing::WrappedFileSystem fs(fake);
    fs.DelayReads(std::chrono::milliseconds(1));
    std::vector<std::string> names;
    tempalor::FileStatus status;
    status.m_btime = status.m_mtime = status.m_atime = Timestamp::FromSeconds(kCreatedFile);
    for (int i = 0; i < 400; ++i) {
      // Counting from 1000 gives all names four digits, so their order as text is their order as
      // numbers and f1399 is the last.
      names.push_back("/d/f" + std::to_string(1000 + i));
      fake.Add(names.back(), status);
    }
    CMainDialog dialog(fs);
    dialog.SetDate = 1;
    dialog.show();
    QVERIFY(tempalor::testing::DropFiles(dialog, names));
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // Counts the paint events and returns false, so that the field still gets them and is drawn as
    // usual.
    struct PaintCounter : QObject {
      int paints = 0;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
      }
    } counter;
    QLineEdit* line = Edit(dialog, "IDC_STATUS_LINE");
    // Installed right before the click and removed right after it, so that neither the first
    // display nor a repaint after the run is counted.
    line->installEventFilter(&counter);
    QElapsedTimer run;
    run.start();
    QTest::mouseClick(Button(dialog, "IDC_START"), Qt::LeftButton);
    const qint64 took = run.elapsed();
    line->removeEventFilter(&counter);

    // One write per file, so the run was not cut short.
    QCOMPARE(fake.writes.size(), names.size());
    QVERIFY2(took >= 400, "the run was too fast to see repaints");
    // Painted while it ran, but not for every file.
    QVERIFY2(counter.paints >= 2, qPrintable(QString::number(counter.paints)));
    // Allows about one repaint in 50 ms and two more for start and end: a run of 400 ms may paint
    // 400 / 50 + 2 = 10 times, far fewer than its 400 files.
    QVERIFY2(counter.paints <= took / 50 + 2, qPrintable(QString::number(counter.paints)));
    // At the end the line is the last file's.
    QCOMPARE(line->text(), QStringLiteral("/d/f1399 05.08.2003 14:03:27"));
  }

  void EscapeEndsWithoutCaptureAndCloseCaptures_data() {
    QTest::addColumn<int>("how");  // 0 Escape, 1 close box, 2 close while minimised
    QTest::addColumn<bool>("captured");
    QTest::newRow("Escape") << 0 << false;
    QTest::newRow("close") << 1 << true;
    QTest::newRow("close while minimised") << 2 << false;
  }
  void EscapeEndsWithoutCaptureAndCloseCaptures() {
    QFETCH(int, how);
    QFETCH(bool, captured);
    CMainDialog dialog;
    // The stored values differ from what the controls are set to below, so a capture shows in each
    // of them. SetDate is 5 because a captured switch is 0 or 1, and a 5 left over can only be the
    // old value.
    dialog.LastDate = "1.2.2003";
    dialog.LastTime = "3:4";
    dialog.SetDate = 5;
    dialog.WindowPos = "20 30 1 1";
    dialog.show();
    // Set without the focus ever entering the field, so nothing normalises the text and a capture
    // has to take it as it stands.
    Edit(dialog, "IDC_NEW_DATE")->setText(QStringLiteral("7,8"));
    Edit(dialog, "IDC_NEW_TIME")->setText(QStringLiteral(" 9 "));
    Button(dialog, "IDC_SET_DATE")->setChecked(false);
    Button(dialog, "IDC_SET_TIME")->setChecked(true);
    if (how == 0) QTest::keyClick(&dialog, Qt::Key_Escape);
    if (how == 1) dialog.close();
    if (how == 2) {
      // A minimised window is closed without capturing anything, so the texts and switches stay as
      // they were stored, not only the place.
      dialog.showMinimized();
      dialog.close();
    }
    QVERIFY(!dialog.isVisible());
    // Both ways of ending give the same result code, so a caller cannot tell from it whether the
    // settings were captured.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    if (captured) {
      QCOMPARE(QString::fromStdString(dialog.LastDate), QStringLiteral("7,8"));  // as typed
      QCOMPARE(QString::fromStdString(dialog.LastTime), QStringLiteral(" 9 "));
      QCOMPARE(dialog.SetDate, 0);
      QCOMPARE(dialog.SetTime, 1);
      const QRect frame = dialog.frameGeometry();
      // Right and bottom are left + width and top + height, one more than QRect::right() and
      // bottom() would give. A frame of 480 by 280 at 20,30 is stored as 20 30 500 310, and its
      // first two numbers place the window at the next start.
      QCOMPARE(QString::fromStdString(dialog.WindowPos), QStringLiteral("%1 %2 %3 %4")
                                                             .arg(frame.left())
                                                             .arg(frame.top())
                                                             .arg(frame.left() + frame.width())
                                                             .arg(frame.top() + frame.height()));
    } else {
      QCOMPARE(QString::fromStdString(dialog.LastDate), QStringLiteral("1.2.2003"));
      QCOMPARE(QString::fromStdString(dialog.LastTime), QStringLiteral("3:4"));
      QCOMPARE(dialog.SetDate, 5);
      QCOMPARE(dialog.SetTime, 0);
      QCOMPARE(QString::fromStdString(dialog.WindowPos), QStringLiteral("20 30 1 1"));
    }
  }
};

// Supplies main() with a QApplication and runs the slots. As the class with Q_OBJECT is declared
// in a source file and not in a header, moc's output has to be included after it.
QTEST_MAIN(MainDialogTest)
#include "main_dialog_test.moc"
