// The window's share: a drop onto the offscreen main dialog, the list's fill, the start and the
// memory that a long list takes.
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <random>

#include "core/entry_order.h"
#include "core/file_status.h"
#include "core/file_system.h"
#include "file_set.h"
#include "options.h"
#include "process.h"
#include "ui/main_dialog.h"
#include "ui/message_box.h"

namespace tempalor::bench {
namespace {

constexpr const char* kNewDate = "05.03.2003";

// A file manager hands over its own order, not ours.
std::vector<std::string> Shuffled(std::vector<std::string> paths) {
  std::mt19937 random(20030305);
  std::shuffle(paths.begin(), paths.end(), random);
  return paths;
}

std::unique_ptr<QMimeData> UriList(const std::vector<std::string>& paths) {
  QByteArray list;
  for (const auto& path : paths) {
    list += QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded();
    list += "\r\n";
  }
  auto mime = std::make_unique<QMimeData>();
  mime->setData(QStringLiteral("text/uri-list"), list);
  return mime;
}

// An offscreen main dialog with the date switch on, as a user leaves it for drops.
std::unique_ptr<ui::CMainDialog> OpenWindow(bool drag_drop) {
  auto dialog = std::make_unique<ui::CMainDialog>();
  dialog->SetDate = 1;
  dialog->LastDate = QString::fromLatin1(kNewDate);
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

void WindowBatch(benchmark::State& state, const FileSet& files) {
  const auto mime = UriList(Shuffled(files.paths()));
  const auto dialog = OpenWindow(true);
  for (auto _ : state) Drop(*dialog, *mime);
  if (!NoBoxes(state)) return;
  if (dialog->FileListEntries().size() != files.paths().size()) {
    state.SkipWithError("the list does not hold every dropped name");
    return;
  }
  const auto status = RealFileSystem().GetStatus(files.paths().back());
  if (!status || FormatTimestamp(status->m_mtime, "%d.%m.%Y") != kNewDate) {
    state.SkipWithError("the drop did not write the files");
  }
}

// The list's share of a fill that is the sort alone.
void SortOnly(benchmark::State& state, const std::vector<std::string>& names) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> copy = names;
    state.ResumeTiming();
    SortEntries(copy);
    benchmark::DoNotOptimize(copy.data());
  }
}

void ListFill(benchmark::State& state, const std::vector<std::string>& names) {
  const auto mime = UriList(names);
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
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) text = edit->text();
    if (const auto* button = qobject_cast<const QPushButton*>(w)) text = button->text();
    if (kind == "QLineEdit" || kind == "QPushButton" || kind == "QListView" || kind == "QFrame") {
      shape.controls.push_back({
          kind,
          text,
          QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size()),
      });
    }
  }
  return shape;
}

void StartMain(benchmark::State& state) {
  for (auto _ : state) {
    auto dialog = std::make_unique<ui::CMainDialog>();
    dialog->show();
    QCoreApplication::processEvents();
    state.PauseTiming();
    dialog.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  NoBoxes(state);
}

// The same controls with the same texts in the same places, and nothing of the program.
void StartBare(benchmark::State& state, const DialogShape& shape) {
  for (auto _ : state) {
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
    dialog->show();
    QCoreApplication::processEvents();
    state.PauseTiming();
    dialog.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

void Memory(benchmark::State& state, const Options& options, const FileSet& files, int count) {
  for (auto _ : state) {
    std::string peak_kib;
    const auto result = RunProcess(
        {options.self, "--memory-child", files.folder(), std::to_string(count)}, &peak_kib);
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

}  // namespace

int RunMemoryChild(int argc, char** argv) {
  // --memory-child <folder> <count>: list count names of the folder's files, paint, exit.
  if (argc < 4) return 2;
  const std::string files = std::string(argv[2]) + "/files";
  const int count = std::atoi(argv[3]);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ui::MessageBox::StartRecording();
  const auto dialog = OpenWindow(false);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/photo-%06d.jpg", i);
    names.push_back(files + name);
  }
  dialog->OnDropFiles(Shuffled(std::move(names)));
  dialog->repaint();
  QCoreApplication::processEvents();
  if (dialog->FileListEntries().size() != static_cast<std::size_t>(count)) return 1;
  std::printf("%ld\n", PeakRssKib());
  return 0;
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
  const auto shape = std::make_shared<DialogShape>(ShapeOfMainDialog());

  Once(benchmark::RegisterBenchmark("window_batch",
                                    [&files](benchmark::State& s) { WindowBatch(s, files); }),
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
  Once(benchmark::RegisterBenchmark("start_main", StartMain), options, options.smoke ? 1 : 50);
  Once(benchmark::RegisterBenchmark("start_bare",
                                    [shape](benchmark::State& s) { StartBare(s, *shape); }),
       options, options.smoke ? 1 : 50);
  Once(benchmark::RegisterBenchmark("memory_large",
                                    [&options, &files](benchmark::State& s) {
                                      Memory(s, options, files,
                                             static_cast<int>(files.paths().size()));
                                    }),
       options);
  Once(benchmark::RegisterBenchmark(
           "memory_empty",
           [&options, &files](benchmark::State& s) { Memory(s, options, files, 0); }),
       options);

  const std::size_t controls = shape->controls.size();
  rows.push_back({"window batch", "window_batch",
                  "offscreen window: drop of " + n + " names, toggle down", "core:floor",
                  TargetKind::RatioAtMost, 2.0});
  rows.push_back({"list fill", "list_fill_large", "drop of " + n + " names, toggle up",
                  "list_fill_small", TargetKind::RatioAtMost, 12.0});
  rows.push_back({"", "list_fill_small", "drop of " + std::to_string(small) + " names, toggle up",
                  "", TargetKind::None, 0});
  rows.push_back({"context", "sort_large", "of that: sorting the " + n + " names alone",
                  "list_fill_large", TargetKind::None, 0});
  rows.push_back({"context", "sort_large",
                  "sorting " + n + " names against " + std::to_string(small), "sort_small",
                  TargetKind::None, 0});
  rows.push_back({"start", "start_main", "main dialog: construct, initialise, show", "start_bare",
                  TargetKind::RatioAtMost, 1.5});
  rows.push_back(
      {"", "start_bare",
       "bare QDialog, the same " + std::to_string(controls) + " controls, texts and places", "",
       TargetKind::None, 0});
  rows.push_back({"memory", "memory_large:MB", "peak RSS, " + n + " names listed",
                  "memory_empty:MB", TargetKind::MoreAtMost, 40.0});
  rows.push_back(
      {"", "memory_empty:MB", "peak RSS, the same program, empty list", "", TargetKind::None, 0});
}

}  // namespace tempalor::bench
