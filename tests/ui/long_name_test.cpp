// Long names in the window: the list shortens them in the middle and keeps the whole name in its
// tip and for screen readers; the information box wraps them without changing its text; Qt's
// file dialog speaks German under another locale and fits its columns.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPaintEngine>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>
#include <filesystem>
#include <map>

#include "support/controls.h"
#include "support/temp_dir.h"
#include "ui/file_picker.h"
#include "ui/main_dialog.h"
#include "ui/message_box.h"

using tempalor::testing::List;
using tempalor::testing::TempDir;
using tempalor::ui::CMainDialog;
using tempalor::ui::FilePicker;
using tempalor::ui::MessageBox;

namespace {

// Takes down the text a widget draws, line by line, as a person would read it.
class DrawnText final : public QPaintDevice {
 public:
  explicit DrawnText(QSize size) : size_(size) {}

  QPaintEngine* paintEngine() const override { return &engine_; }

  // The text of each line drawn, top to bottom; pieces on one line are joined left to right.
  QStringList Lines() const {
    std::map<int, std::map<qreal, QString>> lines;
    for (const auto& [at, text] : engine_.pieces) lines[qRound(at.y())][at.x()] += text;
    QStringList result;
    for (const auto& [y, pieces] : lines) {
      QString line;
      for (const auto& [x, text] : pieces) line += text;
      result << line;
    }
    return result;
  }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return INT_MAX;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  struct Engine final : QPaintEngine {
    Engine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
      pieces.emplace_back(at, item.text());
    }
    Type type() const override { return User; }
    std::vector<std::pair<QPointF, QString>> pieces;
  };

  QSize size_;
  mutable Engine engine_;
};

QStringList LinesDrawnBy(QWidget& widget) {
  DrawnText drawn(widget.size());
  widget.render(&drawn);
  return drawn.Lines();
}

// A name of a few hundred characters without a blank, with letters outside ASCII.
QString LongName() {
  QString name = QStringLiteral("/home/benutzer/Bilder/Urlaub_2003_Südfrankreich/");
  for (int i = 0; i < 12; ++i) name += QStringLiteral("Abschnitt%1_Überblick_").arg(i);
  return name + QStringLiteral("ENDE.jpg");
}

QWidget* VisibleToolTip() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("QTipLabel") && widget->isVisible()) return widget;
  }
  return nullptr;
}

}  // namespace

class LongNameTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { MessageBox::StartRecording(); }

  void cleanup() {
    MessageBox::StopRecording();
    QToolTip::hideText();
    QTRY_VERIFY(VisibleToolTip() == nullptr);
  }

  void TheListHasNoSidewaysScrollingAndShortensLongNamesInTheMiddle() {
    const QString name = LongName();
    CMainDialog dialog;
    dialog.CommandLineFiles = {name.toStdString()};
    for (int i = 0; i < 40; ++i) dialog.CommandLineFiles.push_back("/kurz/" + std::to_string(i));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QListView* list = List(dialog);
    const int row = 0;
    QCOMPARE(list->model()->index(row, 0).data().toString(), name);  // sorted first

    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    QVERIFY(list->verticalScrollBar()->isVisible());  // forty entries do not fit
    const QRect shown = list->visualRect(list->model()->index(row, 0));
    QVERIFY(shown.left() >= 0 && shown.right() < list->viewport()->width());

    // What is drawn: the beginning and the end of the name, its middle left out.
    const QStringList lines = LinesDrawnBy(*list->viewport());
    QVERIFY2(!lines.isEmpty(), "nothing drawn");
    const QString first = lines.first();
    QVERIFY2(first.contains(QChar(0x2026)), qPrintable(first));
    QVERIFY2(first.startsWith(name.left(10)), qPrintable(first));
    QVERIFY2(first.endsWith(QStringLiteral("ENDE.jpg")), qPrintable(first));
    QVERIFY(first.size() < name.size());
    QCOMPARE(lines.at(1), QStringLiteral("/kurz/0"));  // a short name is drawn whole
  }

  // The whole name, for the tip and for screen readers, is made when asked for, never kept.
  void TheWholeNameIsInTheTipAndTheAccessibleText_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("long") << LongName();
    QTest::newRow("looks like markup") << QStringLiteral("/tmp/<b>fett</b> & <i>schräg</i>.txt");
  }
  void TheWholeNameIsInTheTipAndTheAccessibleText() {
    QFETCH(QString, name);
    CMainDialog dialog;
    dialog.CommandLineFiles = {name.toStdString()};
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QListView* list = List(dialog);
    const QModelIndex index = list->model()->index(0, 0);
    QCOMPARE(index.data(Qt::ToolTipRole).toString(), name);
    QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), name);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    QVERIFY(accessible != nullptr);
    QAccessibleInterface* entry = accessible->child(0);
    QVERIFY(entry != nullptr);
    QCOMPARE(entry->text(QAccessible::Name), name);

    const QPoint at = list->visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    QWidget* tip = VisibleToolTip();
    QVERIFY(tip != nullptr);
    // Shown as the text it is, not read as markup.
    QTextDocument shown;
    shown.setHtml(static_cast<QLabel*>(tip)->text());
    QCOMPARE(shown.toPlainText(), name);
  }

  void TheInformationBoxWrapsTheNameAndKeepsItsText() {
    const TempDir dir;
    const std::string folder =
        dir.path() +
        "/Ein_Ordner_mit_einem_sehr_langen_Namen_ohne_ein_einziges_Leerzeichen_darin_"
        "der_sich_nirgends_zwischen_zwei_Woertern_umbrechen_laesst_Ende";
    std::filesystem::create_directory(folder);
    const std::string path =
        folder +
        "/Bericht_ueber_die_Reise_in_den_Sueden_im_Sommer_2003_mit_allen_Bildern_und_"
        "Notizen_und_noch_viel_mehr_Text_damit_der_Name_wirklich_lang_wird.txt";
    dir.MakeFile(path.substr(dir.path().size() + 1));
    CMainDialog dialog;
    dialog.CommandLineFiles = {path};
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QListView* list = List(dialog);
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();

    // A double click: a click, then the second press that the window system reports as one.
    const auto double_click = [&] {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    // The text the presenter composes, as the box is asked to show it.
    double_click();
    const auto asked = MessageBox::TakeRecords();
    QCOMPARE(asked.size(), std::size_t(1));
    const QString text = asked.front().text;
    QVERIFY(text.contains(QString::fromStdString(path)));

    MessageBox::StopRecording();
    QString boxed, shown, accessible, copied;
    QStringList drawn;
    QRect box_rect, shown_rect;
    int needed_height = 0;
    bool checked = false;
    QTimer::singleShot(0, &dialog, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      box->activateWindow();
      if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == box; })) return;
      checked = true;
      boxed = box->text();
      box_rect = box->geometry();
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("MessageText"));
          label != nullptr && label->isVisible()) {
        shown = label->text();
        shown_rect = QRect(label->mapTo(box, QPoint(0, 0)), label->size());
        needed_height = label->heightForWidth(label->width());
        drawn = LinesDrawnBy(*label);
        if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label))
          accessible = read->text(QAccessible::Name);
      }
      QApplication::clipboard()->clear();
      QTest::keySequence(box, QKeySequence::Copy);
      copied = QApplication::clipboard()->text();
      box->accept();
    });
    QTimer::singleShot(5000, &dialog, [] {
      if (QWidget* open = QApplication::activeModalWidget()) open->close();
    });
    double_click();
    QVERIFY(checked);

    // The text is the entry's, every character, with no line break put in.
    QCOMPARE(boxed, text);
    QCOMPARE(shown, text);
    QCOMPARE(accessible, text);
    QVERIFY2(copied.contains(text), qPrintable(copied));

    // Shown in lines within a box of a bounded width, all of it.
    const QRect screen = dialog.screen()->availableGeometry();
    QVERIFY2(box_rect.width() <= qMax(screen.width() / 2, 500) + 60,
             qPrintable(QString::number(box_rect.width())));
    QVERIFY(QRect(QPoint(0, 0), box_rect.size()).contains(shown_rect));
    QVERIFY(shown_rect.height() >= needed_height);
    QVERIFY2(drawn.size() > text.count(QLatin1Char('\n')) + 2, qPrintable(drawn.join('|')));
    QCOMPARE(drawn.join(QString()), QString(text).remove(QLatin1Char('\n')));
  }

  // Sizes and times in German although the process's locale is not, and no column cut at the
  // dialog's first size.
  void TheFileDialogIsGermanAndItsColumnsFit() {
    QVERIFY2(QLocale::system().language() != QLocale::German, "the test needs another locale");
    const TempDir dir;
    const std::int64_t modified = 1100000000;  // 09.11.2004 12:33:20 here
    dir.MakeFile("Reisebericht_Sommer_2003.txt", std::string(150000, 'x'), modified);
    std::filesystem::create_directory(dir / "Unterordner");
    QFileDialog dialog;
    FilePicker::Configure(dialog, QStringLiteral("Dateien auswählen..."));
    QCOMPARE(dialog.locale(), QLocale(QLocale::German, QLocale::Germany));
    dialog.setDirectory(QString::fromStdString(dir.path()));
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view != nullptr);
    QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 2);
    QModelIndex file;
    for (int row = 0; row < 2; ++row) {
      const QModelIndex at = view->model()->index(row, 0, view->rootIndex());
      if (at.data().toString().startsWith(QStringLiteral("Reise"))) file = at;
    }
    QVERIFY(file.isValid());
    const auto cell = [&](int column) { return file.siblingAtColumn(column).data().toString(); };
    QCOMPARE(cell(1), QStringLiteral("146,48 KiB"));
    QCOMPARE(cell(3), QStringLiteral("09.11.04 12:33"));

    const QHeaderView* header = view->header();
    QTRY_VERIFY2(header->length() <= view->viewport()->width(),
                 qPrintable(QStringLiteral("columns %1 wide, view %2")
                                .arg(header->length())
                                .arg(view->viewport()->width())));
    const QFontMetrics metrics = view->fontMetrics();
    for (int column = 1; column < 4; ++column) {
      const QString text = cell(column);
      QVERIFY2(metrics.horizontalAdvance(text) + 8 <= header->sectionSize(column),
               qPrintable(text));
    }
  }
};

QTEST_MAIN(LongNameTest)
#include "long_name_test.moc"
