// The window's share: a drop onto the offscreen main dialog, the list's fill, the start and the
// memory that a long list takes.
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "app/file_time_app.h"
#include "app/qt_settings_store.h"
#include "app/qt_translation.h"
#include "core/entry_order.h"
#include "file_set.h"
#include "floor.h"
#include "options.h"
#include "process.h"
#include "run_date.h"
#include "tests/support/file_uri.h"
#include "ui/application_name.h"
#include "ui/main_dialog.h"
#include "ui/message_box.h"

namespace tempalor::bench {
namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// A file manager hands over its own order, not ours.
std::vector<std::string> Shuffled(std::vector<std::string> paths) {
  std::mt19937 random(20030305);
  std::shuffle(paths.begin(), paths.end(), random);
  return paths;
}

QByteArray UriListBytes(const std::vector<std::string>& paths) {
  return QByteArray::fromStdString(testing::UriList(paths));
}

// A drop's data as the display server delivers it from another program: the sender's bytes as
// they are, handed over on every request, never re-encoded from a list of URLs. With a file,
// they are read from it on every request, so that this process holds them only while it reads.
class RawDrop final : public QMimeData {
 public:
  static std::unique_ptr<RawDrop> OfBytes(QByteArray bytes) {
    auto drop = std::make_unique<RawDrop>();
    drop->bytes_ = std::move(bytes);
    return drop;
  }
  static std::unique_ptr<RawDrop> OfFile(QString file) {
    auto drop = std::make_unique<RawDrop>();
    drop->file_ = std::move(file);
    return drop;
  }

  QStringList formats() const override { return {kUriList}; }
  bool hasFormat(const QString& mime_type) const override { return mime_type == kUriList; }

 protected:
  QVariant retrieveData(const QString& mime_type, QMetaType /*type*/) const override {
    if (mime_type != kUriList) return {};
    if (file_.isEmpty()) return bytes_;
    QFile in(file_);
    if (!in.open(QIODevice::ReadOnly)) return {};
    return in.readAll();
  }

 private:
  QByteArray bytes_;
  QString file_;
};

void SetNewDate(ui::CMainDialog& dialog, const std::string& date) {
  auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("IDC_NEW_DATE"));
  if (field != nullptr) field->setText(QString::fromStdString(date));
}

// An offscreen main dialog with the date switch on, as a user leaves it for drops.
std::unique_ptr<ui::CMainDialog> OpenWindow(bool drag_drop) {
  auto dialog = std::make_unique<ui::CMainDialog>();
  dialog->SetDate = 1;
  dialog->LastDate = NextRunDate().Dotted();
  dialog->DragSet = drag_drop ? 1 : 0;
  dialog->DragWarn = 0;
  dialog->show();
  QCoreApplication::processEvents();
  return dialog;
}

// The whole drop as the shell delivers it: the drag entering, the drop, the handler it queues,
// and the repaint that follows. Qt takes a drop only where a drag has entered.
void Drop(ui::CMainDialog& dialog, const QMimeData& mime) {
  const QPoint at(20, 20);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&dialog, &enter);
  QDropEvent drop(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&dialog, &drop);
  QCoreApplication::sendPostedEvents();
  dialog.repaint();
  QCoreApplication::processEvents();
}

bool NoBoxes(benchmark::State& state) {
  const auto boxes = ui::MessageBox::TakeRecords();
  if (boxes.empty()) return true;
  state.SkipWithError(("a box was shown: " + boxes.front().text.toStdString()).c_str());
  return false;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The window's drop with the toggle down and the one-handle floor over the same files in the
// same (shuffled) order, taking turns; each drop writes a date of its own to every file.
void WindowBatch(benchmark::State& state, const FileSet& files,
                 const std::vector<std::string>& shuffled, int& turns) {
  const auto mime = RawDrop::OfBytes(UriListBytes(shuffled));
  std::vector<const char*> shuffled_c;
  shuffled_c.reserve(shuffled.size());
  for (const std::string& path : shuffled) shuffled_c.push_back(path.c_str());
  const auto dialog = OpenWindow(true);
  for (auto _ : state) {
    const RunDate date = NextRunDate();
    SetNewDate(*dialog, date.Dotted());
    const bool window_first = turns++ % 2 == 0;
    double window = 0, floor = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const auto start = std::chrono::steady_clock::now();
      if ((turn == 0) == window_first) {
        Drop(*dialog, *mime);
        window = SecondsSince(start);
        if (!NoBoxes(state)) return;
        if (dialog->FileListEntries().size() != files.paths().size()) {
          state.SkipWithError("the list does not hold every dropped name");
          return;
        }
        if (!CheckWritten(state, files.paths(), date, "the window's drop")) return;
      } else {
        const std::size_t failed = FloorLoop(FloorKind::Handle, shuffled_c);
        floor = SecondsSince(start);
        if (failed != 0) {
          state.SkipWithError("the floor failed");
          return;
        }
      }
    }
    state.SetIterationTime(window + floor);
    state.counters["window"] = window;
    state.counters["floor"] = floor;
    state.counters[kRatioCounter] = window / floor;
  }
}

// The list's share of a fill that is the sort alone.
void SortOnly(benchmark::State& state, const std::vector<std::string>& names) {
  const EntryList list(names);
  for (auto _ : state) {
    state.PauseTiming();
    EntryList copy = list;
    state.ResumeTiming();
    SortEntries(copy);
    benchmark::DoNotOptimize(copy.Name(0).data());
  }
}

void ListFill(benchmark::State& state, const std::vector<std::string>& names) {
  const auto mime = RawDrop::OfBytes(UriListBytes(names));
  const auto dialog = OpenWindow(false);
  for (auto _ : state) Drop(*dialog, *mime);
  if (!NoBoxes(state)) return;
  if (dialog->FileListEntries().size() != names.size()) {
    state.SkipWithError("the list does not hold every dropped name");
  }
}

// One control of the main dialog as the user sees it: its kind, text and place.
struct ControlShape {
  std::string kind;
  QString text;
  QRect geometry;                                                   // in the dialog's coordinates
  Qt::ScrollBarPolicy vertical_scroll_bar = Qt::ScrollBarAsNeeded;  // of a list
};

struct DialogShape {
  QSize size;
  QString title;
  std::vector<ControlShape> controls;
};

// The main dialog's controls once it is shown, so that a bare dialog can show the same.
DialogShape ShapeOfMainDialog() {
  ui::CMainDialog dialog;
  dialog.show();
  QCoreApplication::processEvents();
  DialogShape shape{dialog.size(), dialog.windowTitle(), {}};
  for (const QWidget* w : dialog.findChildren<QWidget*>()) {
    const std::string kind = w->metaObject()->className();
    QString text;
    Qt::ScrollBarPolicy policy = Qt::ScrollBarAsNeeded;
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) text = edit->text();
    if (const auto* button = qobject_cast<const QPushButton*>(w)) text = button->text();
    if (const auto* list = qobject_cast<const QListView*>(w)) {
      policy = list->verticalScrollBarPolicy();
    }
    if (kind == "QLineEdit" || kind == "QPushButton" || kind == "QListView" || kind == "QFrame") {
      shape.controls.push_back(
          {kind, text, QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()), policy});
    }
  }
  return shape;
}

// One line a control: kind, left, top, width, height, scroll-bar policy, then the text.
void WriteShape(const DialogShape& shape, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << shape.size.width() << '\t' << shape.size.height() << '\t' << shape.title.toStdString()
      << '\n';
  for (const ControlShape& c : shape.controls) {
    out << c.kind << '\t' << c.geometry.left() << '\t' << c.geometry.top() << '\t'
        << c.geometry.width() << '\t' << c.geometry.height() << '\t'
        << static_cast<int>(c.vertical_scroll_bar) << '\t' << c.text.toStdString() << '\n';
  }
}

DialogShape ReadShape(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  DialogShape shape;
  std::string line;
  const auto fields = [](const std::string& text, int count) {
    QStringList parts = QString::fromStdString(text).split(QLatin1Char('\t'));
    // The text may hold anything but a line break, tabs too.
    while (parts.size() > count) parts[count - 1] += QLatin1Char('\t') + parts.takeAt(count);
    while (parts.size() < count) parts.append(QString());
    return parts;
  };
  if (std::getline(in, line)) {
    const QStringList head = fields(line, 3);
    shape.size = QSize(head[0].toInt(), head[1].toInt());
    shape.title = head[2];
  }
  while (std::getline(in, line)) {
    const QStringList f = fields(line, 7);
    shape.controls.push_back({f[0].toStdString(), f[6],
                              QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()),
                              static_cast<Qt::ScrollBarPolicy>(f[5].toInt())});
  }
  return shape;
}

// The same controls with the same texts in the same places, and nothing of the program.
std::unique_ptr<QDialog> BareDialog(const DialogShape& shape) {
  auto dialog = std::make_unique<QDialog>();
  dialog->setWindowTitle(shape.title);
  dialog->setFixedSize(shape.size);
  for (const ControlShape& c : shape.controls) {
    QWidget* w = nullptr;
    if (c.kind == "QLineEdit") {
      w = new QLineEdit(c.text, dialog.get());
    } else if (c.kind == "QListView") {
      auto* list = new QListView(dialog.get());
      list->setVerticalScrollBarPolicy(c.vertical_scroll_bar);
      w = list;
    } else if (c.kind == "QFrame") {
      w = new QFrame(dialog.get());
    } else {
      w = new QPushButton(c.text, dialog.get());
    }
    w->setGeometry(c.geometry);
  }
  return dialog;
}

// What a start child prints at its first paint: the window's class and title.
std::string PaintedLine(const char* class_name, const QString& title) {
  return std::string(class_name) + '\t' + title.toStdString() + '\n';
}

std::string PaintedLine(const QWidget& window) {
  return PaintedLine(window.metaObject()->className(), window.windowTitle());
}

// Ends the process once the first window has been painted and the paint handed on, saying on
// standard output which window it was, so that the parent can tell a paint from any other exit.
class ExitAtFirstPaint final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      seen_ = true;
      const std::string painted = PaintedLine(*static_cast<QWidget*>(watched));
      QTimer::singleShot(0, [painted] {
        // Only _Exit stops at once; stdio would not be flushed by it.
        const bool said = write(STDOUT_FILENO, painted.data(), painted.size()) ==
                          static_cast<ssize_t>(painted.size());
        std::_Exit(said ? 0 : 5);
      });
    }
    return false;
  }

 private:
  bool seen_ = false;
};

// A start child: its command line and the line it must print at its first paint.
struct StartChild {
  std::vector<std::string> argv;
  std::string painted;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Whole processes, from the start to their first paint. The two kinds take turns one start at
// a time (main, bare, bare, main, ...), so that a busy moment of the machine falls on both
// alike; a repetition's ratio is the median of its pairs' ratios.
void StartPairs(benchmark::State& state, const StartChild& main, const StartChild& bare, int pairs,
                int& turns) {
  for (auto _ : state) {
    std::vector<double> mains, bares, ratios;
    for (int pair = 0; pair < pairs; ++pair) {
      const bool main_first = turns++ % 2 == 0;
      double main_seconds = 0, bare_seconds = 0;
      for (int turn = 0; turn < 2; ++turn) {
        const bool is_main = (turn == 0) == main_first;
        const StartChild& child = is_main ? main : bare;
        std::string painted;
        const auto start = std::chrono::steady_clock::now();
        const auto result = RunProcess(child.argv, OutputTo(&painted));
        const double seconds = SecondsSince(start);
        if (!result || result->exit_code != 0 || painted != child.painted) {
          const std::string why =
              std::string(is_main ? "main" : "bare") + " start child exited with " +
              (result ? std::to_string(result->exit_code) : std::string("no start")) +
              (painted.empty() ? std::string(", no paint") : ", painted \"" + painted + "\"");
          state.SkipWithError(why.c_str());
          return;
        }
        (is_main ? main_seconds : bare_seconds) = seconds;
      }
      mains.push_back(main_seconds);
      bares.push_back(bare_seconds);
      ratios.push_back(main_seconds / bare_seconds);
    }
    double total = 0;
    for (std::size_t i = 0; i < mains.size(); ++i) total += mains[i] + bares[i];
    state.SetIterationTime(total);
    state.counters["main"] = Median(mains);
    state.counters["bare"] = Median(bares);
    state.counters[kRatioCounter] = Median(ratios);
  }
}

void Memory(benchmark::State& state, const Options& options, const std::string& drop_file,
            std::size_t count) {
  for (auto _ : state) {
    std::string peak_kib;
    const auto result = RunProcess(
        {options.self, "--memory-child", drop_file, std::to_string(count)}, OutputTo(&peak_kib));
    if (!result || result->exit_code != 0 || std::atol(peak_kib.c_str()) <= 0) {
      state.SkipWithError("the memory child failed");
      return;
    }
    state.counters[kMBCounter] = static_cast<double>(std::atol(peak_kib.c_str())) * 1024 / 1e6;
  }
}

benchmark::internal::Benchmark* Once(benchmark::internal::Benchmark* b, const Options& options,
                                     int iterations = 1) {
  return b->Iterations(iterations)
      ->Repetitions(options.repetitions)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b, const Options& options,
                                      int iterations = 1) {
  return b->Iterations(iterations)
      ->Repetitions(options.repetitions)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

void WriteFile(const std::string& path, const QByteArray& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.constData(), bytes.size());
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int RunMemoryChild(int argc, char** argv) {
  // --memory-child <uri-list file> <count>: drops the file's list onto an offscreen window
  // with the toggle up, as a file manager would, paints, and prints the peak memory.
  if (argc < 4) return 2;
  const QString drop_file = QString::fromLocal8Bit(argv[2]);
  const auto count = static_cast<std::size_t>(std::atol(argv[3]));
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  ui::MessageBox::StartRecording();
  const auto dialog = OpenWindow(false);
  if (count > 0) Drop(*dialog, *RawDrop::OfFile(drop_file));
  dialog->repaint();
  QCoreApplication::processEvents();
  if (dialog->FileListEntries().size() != count) return 1;
  if (!ui::MessageBox::TakeRecords().empty()) return 1;
  std::printf("%ld\n", PeakRssKib());
  return 0;
}

int RunStartChild(int argc, char** argv) {
  // --start-child main <home> | --start-child bare <shape file> <home>: starts as the program
  // does and exits at the first paint. Settings come from, and would go to, a home of its own.
  if (argc < 4) return 2;
  const bool bare = std::string(argv[2]) == "bare";
  if (bare && argc < 5) return 2;
  setenv("HOME", argv[bare ? 4 : 3], 1);
  unsetenv("XDG_CONFIG_HOME");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("example.morvane.tempalor"));
  ExitAtFirstPaint exit_at_first_paint;
  application.installEventFilter(&exit_at_first_paint);
  // A window that never paints must not hang the benchmark.
  QTimer::singleShot(30000, [] { std::_Exit(3); });
  if (bare) {
    const auto dialog = BareDialog(ReadShape(argv[3]));
    dialog->exec();
  } else {
    // What the program's main does once it has a display.
    QTranslator qt_translation;
    app::InstallQtTranslation(application, qt_translation);
    app::QtSettingsStore store(app::UserSettingsFile(ui::ApplicationName()));
    app::CFileTimeApp program({}, store);
    program.InitInstance();
  }
  return 4;  // closed without a paint
}

void RegisterWindowBenchmarks(const Options& options, const FileSet& files,
                              std::vector<Row>& rows) {
  ui::MessageBox::StartRecording();
  const std::string n = std::to_string(files.paths().size());
  const auto small =
      std::min<std::size_t>(static_cast<std::size_t>(options.small_files), files.paths().size());
  const auto shuffled = std::make_shared<std::vector<std::string>>(Shuffled(files.paths()));
  const auto first = std::make_shared<std::vector<std::string>>(
      shuffled->begin(), shuffled->begin() + static_cast<std::ptrdiff_t>(small));
  const DialogShape shape = ShapeOfMainDialog();
  const std::string shape_file = files.folder() + "/shape";
  WriteShape(shape, shape_file);

  // The memory children's drops: the files, and a list of many more names in the same folder.
  const std::string large_drop = files.folder() + "/large.uri";
  WriteFile(large_drop, UriListBytes(*shuffled));
  const auto many = static_cast<std::size_t>(options.memory_names);
  const std::string many_drop = files.folder() + "/many.uri";
  {
    std::vector<std::string> names;
    names.reserve(many);
    for (std::size_t i = 0; i < many; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/photo-%06zu.jpg", i);
      names.push_back(files.folder() + "/files" + name);
    }
    WriteFile(many_drop, UriListBytes(Shuffled(std::move(names))));
  }

  const auto turns = std::make_shared<int>(0);
  Timed(benchmark::RegisterBenchmark("window_batch",
                                     [&files, shuffled, turns](benchmark::State& s) {
                                       WindowBatch(s, files, *shuffled, *turns);
                                     }),
        options);
  Once(benchmark::RegisterBenchmark("list_fill_small",
                                    [first](benchmark::State& s) { ListFill(s, *first); }),
       options, std::max<int>(1, static_cast<int>(files.paths().size() / small / 2)));
  Once(benchmark::RegisterBenchmark("list_fill_large",
                                    [shuffled](benchmark::State& s) { ListFill(s, *shuffled); }),
       options);
  Once(benchmark::RegisterBenchmark("sort_small",
                                    [first](benchmark::State& s) { SortOnly(s, *first); }),
       options, std::max<int>(1, static_cast<int>(files.paths().size() / small / 2)));
  Once(benchmark::RegisterBenchmark("sort_large",
                                    [shuffled](benchmark::State& s) { SortOnly(s, *shuffled); }),
       options);
  // Each kind of start child has a home of its own, empty, as on a first start.
  const std::string main_home = files.folder() + "/home-main";
  const std::string bare_home = files.folder() + "/home-bare";
  std::filesystem::create_directories(main_home);
  std::filesystem::create_directories(bare_home);
  const StartChild main_child{
      {options.self, "--start-child", "main", main_home},
      PaintedLine(ui::CMainDialog::staticMetaObject.className(), shape.title)};
  const StartChild bare_child{{options.self, "--start-child", "bare", shape_file, bare_home},
                              PaintedLine(QDialog::staticMetaObject.className(), shape.title)};
  const int pairs = options.smoke ? 1 : 10;
  const auto start_turns = std::make_shared<int>(0);
  Timed(benchmark::RegisterBenchmark(
            "start",
            [main_child, bare_child, pairs, start_turns](benchmark::State& s) {
              StartPairs(s, main_child, bare_child, pairs, *start_turns);
            }),
        options);
  const std::size_t count = files.paths().size();
  Once(benchmark::RegisterBenchmark("memory_large",
                                    [&options, large_drop, count](benchmark::State& s) {
                                      Memory(s, options, large_drop, count);
                                    }),
       options);
  Once(benchmark::RegisterBenchmark("memory_many",
                                    [&options, many_drop, many](benchmark::State& s) {
                                      Memory(s, options, many_drop, many);
                                    }),
       options);
  Once(benchmark::RegisterBenchmark(
           "memory_empty",
           [&options](benchmark::State& s) { Memory(s, options, std::string(), 0); }),
       options);

  const std::size_t controls = shape.controls.size();
  rows.push_back({"window batch", "window_batch:window",
                  "offscreen window: drop of " + n +
                      " names, toggle down, to the repaint; "
                      "median of pairs' ratios",
                  "window_batch:floor", TargetKind::RatioAtMost, 0.50, "window_batch:ratio"});
  rows.push_back({"", "window_batch:floor",
                  "one-handle floor, 1 thread, same files and order, taking turns", "",
                  TargetKind::None, 0});
  rows.push_back({"list fill", "list_fill_large", "drop of " + n + " names, toggle up",
                  "list_fill_small", TargetKind::RatioAtMost, 11.0});
  rows.push_back({"", "list_fill_small", "drop of " + std::to_string(small) + " names, toggle up",
                  "", TargetKind::None, 0});
  rows.push_back({"context", "sort_large", "of that: sorting the " + n + " names alone",
                  "list_fill_large", TargetKind::None, 0});
  rows.push_back({"context", "sort_large",
                  "sorting " + n + " names against " + std::to_string(small), "sort_small",
                  TargetKind::None, 0});
  rows.push_back({"start", "start:main",
                  "whole process to its first paint, offscreen, taking turns; median of " +
                      std::to_string(pairs) + " pairs' ratios",
                  "start:bare", TargetKind::RatioAtMost, 1.10, "start:ratio"});
  rows.push_back({"", "start:bare",
                  "the same for a bare QDialog program: the same " + std::to_string(controls) +
                      " controls, texts and places",
                  "", TargetKind::None, 0});
  rows.push_back({"memory", "memory_large:MB", "peak RSS, drop of " + n + " names listed",
                  "memory_empty:MB", TargetKind::MoreAtMost, 40.0});
  rows.push_back({"", "memory_many:MB",
                  "peak RSS, drop of " + std::to_string(many) + " names listed", "memory_empty:MB",
                  TargetKind::MoreAtMost, 100.0});
  rows.push_back(
      {"", "memory_empty:MB", "peak RSS, the same program, empty list", "", TargetKind::None, 0});
}

}  // namespace tempalor::bench
