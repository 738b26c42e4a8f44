// The core batch against the system calls it cannot avoid, and against scripting the same job.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/batch.h"
#include "core/entry_list.h"
#include "file_set.h"
#include "floor.h"
#include "options.h"
#include "process.h"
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

// The floor and the batch with both outlets, taking turns over slices of the same files, so
// that each meets the same moments of a noisy machine. The turns rotate, so that none always
// goes first. Each batch writes a date of its own, checked on every file of its slice.
void CoreSideBySide(benchmark::State& state, const FileSet& files) {
  constexpr std::size_t kSlice = 1000;
  const std::span<const std::string> all(files.paths());
  // The batch takes its entries as the window hands them over: in the window's list.
  std::vector<EntryList> lists;
  for (std::size_t at = 0; at < all.size(); at += kSlice) {
    lists.emplace_back(std::vector<std::string>(
        all.begin() + static_cast<std::ptrdiff_t>(at),
        all.begin() + static_cast<std::ptrdiff_t>(std::min(at + kSlice, all.size()))));
  }
  for (auto _ : state) {
    const RunDate quiet_date = NextRunDate(), composing_date = NextRunDate();
    const std::string quiet_text = quiet_date.Dotted(), composing_text = composing_date.Dotted();
    const BatchRequest quiet_request{true, false, quiet_text, ""};
    const BatchRequest composing_request{true, false, composing_text, ""};
    double seconds[5] = {};
    QuietOutlet quiet;
    ComposingOutlet composing;
    std::size_t round = 0;
    for (std::size_t at = 0; at < all.size(); at += kSlice, ++round) {
      const auto slice = all.subspan(at, std::min(kSlice, all.size() - at));
      const EntryList& list = lists[round];
      for (std::size_t turn = 0; turn < 5; ++turn) {
        const std::size_t which = (round + turn) % 5;
        bool ok = true;
        const auto start = std::chrono::steady_clock::now();
        if (which == 0) {
          ok = FloorLoop(slice) == 0;
        } else if (which == 1) {
          ok = ApplyTimestamps(quiet_request, list, RealFileSystem(), quiet) ==
               BatchOutcome::Completed;
        } else if (which == 3) {
          ok = HandleFloorLoop(slice) == 0;
        } else if (which == 4) {
          ok = FolderHandleFloorLoop(slice) == 0;
        } else {
          ok = ApplyTimestamps(composing_request, list, RealFileSystem(), composing) ==
               BatchOutcome::Completed;
        }
        seconds[which] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
          state.SkipWithError(which == 1 || which == 2 ? "the batch failed" : "the floor failed");
          return;
        }
        if ((which == 1 && !CheckWritten(state, slice, quiet_date, "the batch")) ||
            (which == 2 && !CheckWritten(state, slice, composing_date, "the composing batch"))) {
          return;
        }
      }
    }
    if (quiet.shown != all.size() || composing.shown != all.size() || !quiet.errors.empty() ||
        !composing.errors.empty()) {
      state.SkipWithError("a batch did not show every entry, or showed an error");
      return;
    }
    state.SetIterationTime(seconds[0] + seconds[1] + seconds[2] + seconds[3] + seconds[4]);
    state.counters["floor_handle"] = seconds[3];
    state.counters["floor_folder"] = seconds[4];
    state.counters["floor"] = seconds[0];
    state.counters["batch"] = seconds[1];
    state.counters["batch_composing"] = seconds[2];
  }
}

// A whole process, given a date of its own each run; every file must show it afterwards.
// Paired, it takes turns with the floor over the same files in the list's order.
using MakeArgv = std::function<std::vector<std::string>(const RunDate&)>;

void Script(benchmark::State& state, const std::string& program, const MakeArgv& make_argv,
            const FileSet& files, bool paired) {
  if (program.empty()) {
    SkipBenchmark(state, "program not found");
    return;
  }
  static int turns = 0;
  for (auto _ : state) {
    const RunDate date = NextRunDate();
    const std::vector<std::string> argv = make_argv(date);
    const bool run_first = !paired || turns++ % 2 == 0;
    double run = 0, floor = 0;
    for (int turn = 0; turn < (paired ? 2 : 1); ++turn) {
      const auto start = std::chrono::steady_clock::now();
      if ((turn == 0) == run_first) {
        const auto result = RunProcess(argv);
        run = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result || result->exit_code != 0) {
          state.SkipWithError((program + " failed").c_str());
          return;
        }
        if (!CheckWritten(state, files.paths(), date, program)) return;
      } else {
        const std::size_t failed = FloorLoop(files.paths());
        floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (failed != 0) {
          state.SkipWithError("the floor failed");
          return;
        }
      }
    }
    state.SetIterationTime(run + floor);
    if (paired) {
      state.counters["run"] = run;
      state.counters["floor"] = floor;
    }
  }
}

constexpr const char* kPythonLoop = R"(import os, sys, time
year, month, day = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
for p in open(sys.argv[1], 'rb').read().split(b'\0')[:-1]:
    st = os.stat(p)
    t = time.localtime(st.st_mtime)
    new = time.mktime((year, month, day, t.tm_hour, t.tm_min, t.tm_sec, 0, 0, -1))
    os.utime(p, ns=(st.st_atime_ns, int(new) * 1000000000))
)";

std::string WriteScript(const FileSet& files) {
  const std::string path = files.folder() + "/loop.py";
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out != nullptr) {
    std::fputs(kPythonLoop, out);
    std::fclose(out);
  }
  return path;
}

benchmark::internal::Benchmark* Configure(benchmark::internal::Benchmark* b,
                                          const Options& options) {
  return b->Iterations(1)
      ->Repetitions(options.repetitions)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

void RegisterScript(const char* name, const std::string& program, const Options& options,
                    const FileSet& files, bool paired, MakeArgv make_argv) {
  Configure(benchmark::RegisterBenchmark(name,
                                         [program, make_argv, paired, &files](benchmark::State& s) {
                                           Script(s, program, make_argv, files, paired);
                                         }),
            options);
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

  std::string python = "/usr/bin/python3";
  if (access(python.c_str(), X_OK) != 0) python = FindProgram("python3");
  const std::string script = WriteScript(files);
  const std::string list = files.list_file();
  RegisterScript("python_loop", python, options, files, false, [=](const RunDate& d) {
    return std::vector<std::string>{python,
                                    script,
                                    list,
                                    std::to_string(d.year),
                                    std::to_string(d.month),
                                    std::to_string(d.day)};
  });
  const std::string xargs = FindProgram("xargs");
  RegisterScript("touch_xargs", xargs, options, files, false, [=](const RunDate& d) {
    return std::vector<std::string>{
        xargs, "-0", "-a", list, "touch", "-m", "-d", d.Iso() + " 12:00:00", "--"};
  });
  const std::string cli = options.cli;
  RegisterScript("cli", cli, options, files, true, [=](const RunDate& d) {
    return std::vector<std::string>{cli,  "--date", d.Dotted(), "--files-from",
                                    list, "-0",     "--jobs",   "1"};
  });
  const std::string jobs = std::to_string(options.jobs);
  RegisterScript("cli_jobs", cli, options, files, true, [=](const RunDate& d) {
    return std::vector<std::string>{cli,  "--date", d.Dotted(), "--files-from",
                                    list, "-0",     "--jobs",   jobs};
  });
  if (disk_files != nullptr) {
    const std::string disk_list = disk_files->list_file();
    RegisterScript("cli_jobs_disk", cli, options, *disk_files, true, [=](const RunDate& d) {
      return std::vector<std::string>{cli,       "--date", d.Dotted(), "--files-from",
                                      disk_list, "-0",     "--jobs",   jobs};
    });
  }

  rows.push_back({"floor", "core:floor", "one statx + one utimensat per file, " + n + " files", "",
                  TargetKind::None, 0});
  rows.push_back({"batch", "core:batch", "core batch, date switch on, outlet composing no text",
                  "core:floor", TargetKind::RatioAtMost, 1.10});
  rows.push_back({"context", "core:floor_handle",
                  "the floor through one handle: open(O_PATH), statx, utimensat on it, close",
                  "core:floor", TargetKind::None, 0});
  rows.push_back({"context", "core:floor_folder",
                  "those calls as the batch makes them: opened in the folder, closed 64 at once",
                  "core:floor", TargetKind::None, 0});
  rows.push_back({"context", "core:batch", "the core batch against that", "core:floor_folder",
                  TargetKind::None, 0});
  rows.push_back({"context", "core:batch_composing", "core batch, outlet composing every line",
                  "core:floor", TargetKind::None, 0});
  rows.push_back({"context", "python_loop", "python3 loop of os.stat + os.utime (whole process)",
                  "core:floor", TargetKind::None, 0});
  rows.push_back(
      {"context", "touch_xargs",
       "xargs + touch -m -d: one instant for all; 3 calls a file (open, futimens, close)",
       "core:floor", TargetKind::None, 0});
  rows.push_back({"cli", "cli:run", "tempalor-cli --date, names from a NUL list (whole process)",
                  "cli:floor", TargetKind::RatioAtMost, 1.15});
  rows.push_back(
      {"", "cli:floor", "the floor, same files and order, taking turns", "", TargetKind::None, 0});
  rows.push_back({"cli --jobs", "cli_jobs:run",
                  "tempalor-cli --jobs " + jobs + ", the same list (whole process)",
                  "cli_jobs:floor", TargetKind::RatioAtMost, options.jobs_bound});
  rows.push_back(
      {"", "cli_jobs:floor", "the floor on one thread, taking turns", "", TargetKind::None, 0});
  rows.push_back({"context", "cli:run", "the same", "python_loop", TargetKind::None, 0});
  rows.push_back({"context", "cli:run", "the same", "touch_xargs", TargetKind::None, 0});
  if (disk_files != nullptr) {
    const std::string where = disk_files->folder().substr(0, disk_files->folder().rfind('/'));
    rows.push_back({"disk", "core_disk:floor",
                    "the floor on " + FileSystemKind(where) + " in " + where, "", TargetKind::None,
                    0});
    rows.push_back(
        {"", "core_disk:batch", "the core batch there", "core_disk:floor", TargetKind::None, 0});
    rows.push_back({"", "cli_jobs_disk:run", "tempalor-cli --jobs " + jobs + " there",
                    "cli_jobs_disk:floor", TargetKind::None, 0});
    rows.push_back(
        {"", "cli_jobs_disk:floor", "the floor there, taking turns", "", TargetKind::None, 0});
  }
}

}  // namespace tempalor::bench
