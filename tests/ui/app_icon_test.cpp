/*
 * Checks the application icon as Qt serves it: the sizes it offers, the size it returns for
 * requests that match none of them, and its disabled look.
 */
#include <QApplication>
#include <QImage>
#include <QtTest>

#include "ui/app_icon.h"

using tempalor::ui::AppIcon;

class AppIconTest : public QObject {
  Q_OBJECT

 private slots:
  // Every size is its own file, read on demand: a size that fails to read shows nothing.
  void EverySizeReadsFromItsFile() {
    QVERIFY(!AppIcon().isNull());
    const QList<QSize> sizes = AppIcon().availableSizes();
    QCOMPARE(sizes.size(), 8);
    QImage previous;
    for (const QSize& size : sizes) {
      // Asking for exactly an offered size should give that size back unscaled.
      const QImage image = AppIcon().pixmap(size).toImage();
      QVERIFY2(!image.isNull(), qPrintable(QString::number(size.width())));
      QCOMPARE(image.size(), size);
      // Drawn, not blank: some pixel is opaque.
      bool opaque = false;
      // The scan stops at the first pixel with an alpha above zero.
      for (int y = 0; y < image.height() && !opaque; ++y) {
        for (int x = 0; x < image.width() && !opaque; ++x) opaque = qAlpha(image.pixel(x, y)) > 0;
      }
      QVERIFY2(opaque, qPrintable(QString::number(size.width())));
      QVERIFY(image != previous);
      previous = image;
    }
  }

  // Qt Test runs this function first and then calls the test of the same name once for each row.
  void RequestsBetweenAndBeyondTheSizes_data() {
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("between: the next larger, scaled down") << QSize(40, 40) << QSize(40, 40);
    QTest::newRow("below the smallest") << QSize(8, 8) << QSize(8, 8);
    QTest::newRow("wide: fits the height") << QSize(64, 32) << QSize(32, 32);
    QTest::newRow("beyond the largest: not blown up") << QSize(512, 512) << QSize(256, 256);
  }
  void RequestsBetweenAndBeyondTheSizes() {
    QFETCH(QSize, requested);
    QFETCH(QSize, shown);
    // The pixmap and the size announced for it must agree, since layouts may rely on either.
    QCOMPARE(AppIcon().pixmap(requested).size(), shown);
    QCOMPARE(AppIcon().actualSize(requested), shown);
  }

  void DisabledLooksDifferent() {
    const QImage normal = AppIcon().pixmap(QSize(32, 32)).toImage();
    const QImage disabled = AppIcon().pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    // With equal sizes established, the inequality below speaks of the picture itself.
    QCOMPARE(disabled.size(), normal.size());
    QVERIFY(disabled != normal);
  }
};

// Supplies main and the application object that pixmaps need.
QTEST_MAIN(AppIconTest)
#include "app_icon_test.moc"
