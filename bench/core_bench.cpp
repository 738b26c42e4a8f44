// The core batch against the system calls it cannot avoid, in this one process.
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "core/batch.h"
#include "core/entry_list.h"
#include "file_set.h"
#include "floor.h"
#include "options.h"
#include "run_date.h"

namespace tempalor::bench {
namespace {

// Like the window: keeps what it needs to paint the latest entry, composes nothing.
class QuietOutlet final : public BatchOutlet {
 public:
  void ShowEntry(std::string_view entry, FileClass file_class, const FileStatus& status) override {
    last_entry = entry;
    last_class = file_class;
    last_status = status;
    ++shown;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }

  std::string last_entry;  // the text handed over lasts only for the call
  FileClass last_class = FileClass::Plain;
  FileStatus last_status;
  std::size_t shown = 0;
  std::vector<std::string> errors;
};

// Composes every line it is handed, as a status line that painted each one would need.
class ComposingOutlet final : public BatchOutlet {
 public:
  void ShowEntry(std::string_view entry, FileClass file_class, const FileStatus& status) override {
    line = ComposeBatchLine(entry, file_class, status);
    ++shown;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }

  std::string line;
  std::size_t shown = 0;
  std::vector<std::string> errors;
};

// The floors and the batch with both outlets, taking turns over slices of the same files, so
// that each meets the same moments of a noisy machine. The turns rotate, so that none always
// goes first. Each batch writes a date of its own, checked on every file of its slice.
void CoreSideBySide(benchmark::State& state, const FileSet& files) {
  constexpr std::size_t kSlice = 1000;
  const std::span<const std::string> all(files.paths());
  const std::span<const char* const> all_c(files.c_paths());
  // The batch takes its entries as the window hands them over: in the window's list.
  std::vector<EntryList> lists;
  for (std::size_t at = 0; at < all.size(); at += kSlice) {
    lists.emplace_back(std::vector<std::string>(
        all.begin() + static_cast<std::ptrdiff_t>(at),
        all.begin() + static_cast<std::ptrdiff_t>(std::min(at + kSlice, all.size()))));
  }
  enum Turn { kFloor, kHandle, kBatch, kComposing, kTurns };
  for (auto _ : state) {
    const RunDate quiet_date = NextRunDate(), composing_date = NextRunDate();
    const std::string quiet_text = quiet_date.Dotted(), composing_text = composing_date.Dotted();
    const BatchRequest quiet_request{true, false, quiet_text, ""};
    const BatchRequest composing_request{true, false, composing_text, ""};
    double seconds[kTurns] = {};
    QuietOutlet quiet;
    ComposingOutlet composing;
    std::size_t round = 0;
    for (std::size_t at = 0; at < all.size(); at += kSlice, ++round) {
      const std::size_t count = std::min(kSlice, all.size() - at);
      const auto slice = all.subspan(at, count);
      const auto slice_c = all_c.subspan(at, count);
      const EntryList& list = lists[round];
      for (std::size_t turn = 0; turn < kTurns; ++turn) {
        const auto which = static_cast<Turn>((round + turn) % kTurns);
        bool ok = true;
        const auto start = std::chrono::steady_clock::now();
        if (which == kFloor) {
          ok = FloorLoop(FloorKind::Plain, slice_c) == 0;
        } else if (which == kHandle) {
          ok = FloorLoop(FloorKind::Handle, slice_c) == 0;
        } else if (which == kBatch) {
          ok = ApplyTimestamps(quiet_request, list, RealFileSystem(), quiet) ==
               BatchOutcome::Completed;
        } else {
          ok = ApplyTimestamps(composing_request, list, RealFileSystem(), composing) ==
               BatchOutcome::Completed;
        }
        seconds[which] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
          state.SkipWithError(which == kBatch || which == kComposing ? "the batch failed"
                                                                     : "the floor failed");
          return;
        }
        if ((which == kBatch && !CheckWritten(state, slice, quiet_date, "the batch")) ||
            (which == kComposing &&
             !CheckWritten(state, slice, composing_date, "the composing batch"))) {
          return;
        }
      }
    }
    if (quiet.shown != all.size() || composing.shown != all.size() || !quiet.errors.empty() ||
        !composing.errors.empty()) {
      state.SkipWithError("a batch did not show every entry, or showed an error");
      return;
    }
    state.SetIterationTime(seconds[kFloor] + seconds[kHandle] + seconds[kBatch] +
                           seconds[kComposing]);
    state.counters["floor"] = seconds[kFloor];
    state.counters["floor_handle"] = seconds[kHandle];
    state.counters["batch"] = seconds[kBatch];
    state.counters["batch_composing"] = seconds[kComposing];
  }
}

void RegisterSideBySide(const char* name, const Options& options, const FileSet& files) {
  benchmark::RegisterBenchmark(name, [&files](benchmark::State& s) { CoreSideBySide(s, files); })
      ->Iterations(1)
      ->Repetitions(options.repetitions)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterCoreBenchmarks(const Options& options, const FileSet& files, const FileSet* disk_files,
                            std::vector<Row>& rows) {
  const std::string n = std::to_string(files.paths().size());
  RegisterSideBySide("core", options, files);
  if (disk_files != nullptr) RegisterSideBySide("core_disk", options, *disk_files);

  rows.push_back({"floor", "core:floor_handle",
                  "one-handle floor, 1 thread: open(O_PATH) by whole path, statx + utimensat on "
                  "it, close",
                  "", TargetKind::None, 0});
  rows.push_back({"batch", "core:batch", "core batch, date switch on, outlet composing no text",
                  "core:floor_handle", TargetKind::RatioAtMost, 1.05});
  rows.push_back({"context", "core:floor",
                  "two-call floor, 1 thread: statx + utimensat by path (two lookups: not safe)",
                  "core:floor_handle", TargetKind::None, 0});
  rows.push_back({"context", "core:batch_composing", "core batch, outlet composing every line",
                  "core:floor_handle", TargetKind::None, 0});
  if (disk_files != nullptr) {
    const std::string where = disk_files->folder().substr(0, disk_files->folder().rfind('/'));
    rows.push_back({"disk", "core_disk:floor_handle",
                    "the one-handle floor on " + FileSystemKind(where) + " in " + where, "",
                    TargetKind::None, 0});
    rows.push_back({"", "core_disk:batch", "the core batch there", "core_disk:floor_handle",
                    TargetKind::None, 0});
  }
}

}  // namespace tempalor::bench
