// render-icon SVG OUTDIR SIZE...: writes OUTDIR/tempalor-SIZE.png for each size.
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = QGuiApplication::arguments();
  // Four is the program name, the SVG, the folder and at least one size.
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: render-icon SVG OUTDIR SIZE...\n");
    // Exit code 2 stands for bad arguments, 1 for a file that cannot be read or written.
    return 2;
  }
  QSvgRenderer svg(args[1]);
  if (!svg.isValid()) {
    std::fprintf(stderr, "render-icon: cannot read %s\n", qPrintable(args[1]));
    return 1;
  }
  for (qsizetype i = 3; i < args.size(); ++i) {
    bool ok = false;
    // Sizes are checked one at a time, so with "16 x" the 16 is already written when x ends the
    // run.
    const int size = args[i].toInt(&ok);
    if (!ok || size <= 0) {
      std::fprintf(stderr, "render-icon: bad size %s\n", qPrintable(args[i]));
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without the fill they would show through.
    image.fill(Qt::transparent);
    {
      // The inner block ends the painter before the image is converted and saved.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      svg.render(&painter, QRectF(0, 0, size, size));
    }
    const QString out = QStringLiteral("%1/tempalor-%2.png").arg(args[2]).arg(size);
    // Straight alpha and no text chunks, so the same SVG gives the same bytes.
    if (!image.convertToFormat(QImage::Format_ARGB32).save(out, "PNG")) {
      std::fprintf(stderr, "render-icon: cannot write %s\n", qPrintable(out));
      return 1;
    }
  }
  return 0;
}
