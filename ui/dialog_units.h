// Dialog templates measure in dialog units: a quarter of the font's average character width
// across, an eighth of its height down.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace tempalor::ui {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  QRect Rect(int x, int y, int width, int height) const;
  QSize Size(int width, int height) const;
  int X(int units) const;
  int Y(int units) const;

 private:
  double unit_x_;
  double unit_y_;
};

}  // namespace tempalor::ui
