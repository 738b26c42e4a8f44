/*
 * Checks that dialog units grow with the font and that two rectangles sharing an edge in units
 * still share it in pixels after rounding.
 */
#include <QFontMetrics>
#include <QtTest>

#include "ui/dialog_units.h"

using tempalor::ui::DialogUnits;

class DialogUnitsTest : public QObject {
  Q_OBJECT

 private slots:
  void ScalesWithTheFont() {
    QFont small;
    small.setPointSize(8);
    QFont large = small;
    large.setPointSize(16);
    const DialogUnits a(small), b(large);
    QVERIFY(b.X(240) > a.X(240) * 3 / 2);
    // Four units across are one average character; eight down are one line.
    const QFontMetrics m(small);
    QVERIFY(qAbs(a.Y(8) - m.height()) <= 1);
  }

  void AdjoiningRectsStayAdjoining() {
    const DialogUnits u(QFont{});
    const QRect list = u.Rect(0, 0, 240, 87), status = u.Rect(0, 87, 240, 10);
    // QRect::bottom() is the last row inside the rectangle, hence the added one.
    QCOMPARE(list.bottom() + 1, status.top());
    QCOMPARE(list.width(), u.X(240));
  }
};

QTEST_MAIN(DialogUnitsTest)
#include "dialog_units_test.moc"
