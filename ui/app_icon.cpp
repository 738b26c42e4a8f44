#include "app_icon.h"

#include <QApplication>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <array>

// The icons sit in a static library that nothing else references, so the linker would drop
// their registration; naming it here keeps it. Q_INIT_RESOURCE must be used outside namespaces.
static void InitIconResources() {
  Q_INIT_RESOURCE(icons);
}

namespace tempalor::ui {
namespace {

constexpr std::array kSides = {16, 22, 24, 32, 48, 64, 128, 256};

// Square PNGs, one a size, each read the first time a size asks for it. Files handed to QIcon
// are opened at once to guess their format, which loads and asks every image plugin Qt has;
// naming the format and reading on demand keeps that, and the large sizes, off the start.
class PngSizesEngine final : public QIconEngine {
 public:
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/) override {
    const std::size_t index = BestFor(size);
    QPixmap& loaded = loaded_[index];
    if (loaded.isNull()) loaded = Read(kSides[index]);
    QPixmap result = loaded;
    if (!result.isNull() && (result.width() > size.width() || result.height() > size.height())) {
      result = result.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (mode != QIcon::Normal && !result.isNull() && QApplication::style() != nullptr) {
      QStyleOption option;
      option.palette = QGuiApplication::palette();
      result = QApplication::style()->generatedIconPixmap(mode, result, &option);
    }
    return result;
  }

  QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
    const int side = kSides[BestFor(size)];
    return QSize(side, side).scaled(size.boundedTo(QSize(side, side)), Qt::KeepAspectRatio);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
    QPixmap shown = pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state);
    shown.setDevicePixelRatio(ratio);
    const QSizeF drawn = shown.deviceIndependentSize();
    const QPointF corner(rect.x() + (rect.width() - drawn.width()) / 2,
                         rect.y() + (rect.height() - drawn.height()) / 2);
    painter->drawPixmap(corner, shown);
  }

  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    QList<QSize> sizes;
    if (mode != QIcon::Normal || state != QIcon::Off) return sizes;
    for (int side : kSides) sizes.append(QSize(side, side));
    return sizes;
  }

  QIconEngine* clone() const override { return new PngSizesEngine(*this); }
  QString key() const override { return QStringLiteral("PngSizesEngine"); }

 private:
  // The smallest size that fills the request, or the largest there is.
  static std::size_t BestFor(const QSize& size) {
    const int wanted = std::max(size.width(), size.height());
    for (std::size_t i = 0; i < kSides.size(); ++i) {
      if (kSides[i] >= wanted) return i;
    }
    return kSides.size() - 1;
  }

  static QPixmap Read(int side) {
    QFile file(QStringLiteral(":/icons/tempalor-%1.png").arg(side));
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
  }

  std::array<QPixmap, kSides.size()> loaded_;
};

}  // namespace

const QIcon& AppIcon() {
  static const QIcon icon = [] {
    InitIconResources();
    return QIcon(new PngSizesEngine);
  }();
  return icon;
}

}  // namespace tempalor::ui
