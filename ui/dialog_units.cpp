/*
 * Turns dialog units into pixels for one font: the constructor measures the font once, and the
 * conversions scale by those two factors and round.
 */
#include "dialog_units.h"

#include <QFontMetricsF>
#include <cmath>

namespace tempalor::ui {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetricsF metrics(font);
  const double average = metrics.horizontalAdvance(QStringLiteral(
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                         52.0;
  unit_x_ = average / 4.0;
  unit_y_ = metrics.height() / 8.0;
}

int DialogUnits::X(int units) const {
  return static_cast<int>(std::lround(units * unit_x_));
}
int DialogUnits::Y(int units) const {
  return static_cast<int>(std::lround(units * unit_y_));
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  // Edges are rounded, not sizes, so that adjoining controls stay adjoining.
  const int left = X(x), top = Y(y);
  // At 1.5 pixels a unit, x 1 and width 1 give edges 2 and 3, so the width is 1, though X(1) is 2.
  return QRect(left, top, X(x + width) - left, Y(y + height) - top);
}

QSize DialogUnits::Size(int width, int height) const {
  return QSize(X(width), Y(height));
}

}  // namespace tempalor::ui
