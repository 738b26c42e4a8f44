// The core batch against the system calls it cannot avoid, and against scripting the same job.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <span>

#include "core/batch.h"
#include "file_set.h"
#include "options.h"
#include "process.h"

namespace tempalor::bench {
namespace {

constexpr const char* kNewDate = "05.03.2003";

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

  std::string_view last_entry;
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

// After a run with the date switch on, every file must show the new date.
bool CheckNewDate(benchmark::State& state, const FileSet& files) {
  for (const std::size_t i : {std::size_t{0}, files.paths().size() - 1}) {
    const auto status = RealFileSystem().GetStatus(files.paths()[i]);
    if (!status || FormatTimestamp(status->m_mtime, "%d.%m.%Y") != kNewDate) {
      state.SkipWithError(("not written: " + files.paths()[i]).c_str());
      return false;
    }
  }
  return true;
}

// What no implementation can avoid: one status read and one time write per file. Returns how
// many files failed.
std::size_t FloorLoop(std::span<const std::string> paths) {
  std::size_t failed = 0;
  for (const std::string& path : paths) {
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
              &sx) != 0) {
      ++failed;
      continue;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, {sx.stx_mtime.tv_sec, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) ++failed;
  }
  return failed;
}

// The floor and the batch with both outlets, taking turns over slices of the same files, so
// that each meets the same moments of a noisy machine. The turns rotate, so that none always
// goes first.
void CoreSideBySide(benchmark::State& state, const FileSet& files) {
  constexpr std::size_t kSlice = 1000;
  const BatchRequest request{true, false, kNewDate, ""};
  const std::span<const std::string> all(files.paths());
  for (auto _ : state) {
    double seconds[3] = {};
    QuietOutlet quiet;
    ComposingOutlet composing;
    bool ok = true;
    std::size_t round = 0;
    for (std::size_t at = 0; at < all.size(); at += kSlice, ++round) {
      const auto slice = all.subspan(at, std::min(kSlice, all.size() - at));
      for (std::size_t turn = 0; turn < 3; ++turn) {
        const std::size_t which = (round + turn) % 3;
        const auto start = std::chrono::steady_clock::now();
        if (which == 0) {
          ok &= FloorLoop(slice) == 0;
        } else if (which == 1) {
          ok &= ApplyTimestamps(request, slice, RealFileSystem(), quiet) == BatchOutcome::Completed;
        } else {
          ok &= ApplyTimestamps(request, slice, RealFileSystem(), composing) ==
                BatchOutcome::Completed;
        }
        seconds[which] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
    }
    if (!ok || quiet.shown != all.size() || composing.shown != all.size() ||
        !quiet.errors.empty() || !composing.errors.empty()) {
      state.SkipWithError("a run did not write every file");
      return;
    }
    state.SetIterationTime(seconds[0] + seconds[1] + seconds[2]);
    state.counters["floor"] = seconds[0];
    state.counters["batch"] = seconds[1];
    state.counters["batch_composing"] = seconds[2];
  }
  CheckNewDate(state, files);
}

void Script(benchmark::State& state, const std::vector<std::string>& argv, const FileSet& files,
            bool check) {
  if (argv[0].empty()) {
    SkipBenchmark(state, "program not found");
    return;
  }
  for (auto _ : state) {
    const auto result = RunProcess(argv);
    if (!result || result->exit_code != 0) {
      state.SkipWithError((argv[0] + " failed").c_str());
      return;
    }
  }
  if (check) CheckNewDate(state, files);
}

constexpr const char* kPythonLoop = R"(import os, sys, time
for p in open(sys.argv[1], 'rb').read().split(b'\0')[:-1]:
    st = os.stat(p)
    t = time.localtime(st.st_mtime)
    new = time.mktime((2003, 3, 5, t.tm_hour, t.tm_min, t.tm_sec, 0, 0, -1))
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
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterCoreBenchmarks(const Options& options, const FileSet& files, std::vector<Row>& rows) {
  const std::string n = std::to_string(files.paths().size());
  benchmark::RegisterBenchmark("core", [&files](benchmark::State& s) { CoreSideBySide(s, files); })
      ->Iterations(1)
      ->Repetitions(options.repetitions)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);

  std::string python = "/usr/bin/python3";
  if (access(python.c_str(), X_OK) != 0) python = FindProgram("python3");
  const std::vector<std::string> python_argv = {python, WriteScript(files), files.list_file()};
  Configure(benchmark::RegisterBenchmark("python_loop",
                                         [python_argv, &files](benchmark::State& s) {
                                           Script(s, python_argv, files, true);
                                         }),
            options);
  const std::vector<std::string> touch_argv = {
      FindProgram("xargs"),  "-0", "-a", files.list_file(), "touch", "-m", "-d",
      "2003-03-05 12:00:00", "--"};
  Configure(benchmark::RegisterBenchmark(
                "touch_xargs",
                [touch_argv, &files](benchmark::State& s) { Script(s, touch_argv, files, true); }),
            options);

#ifdef TEMPALOR_CLI_PATH
  const std::vector<std::string> cli_argv = {TEMPALOR_CLI_PATH, "--date",          kNewDate,
                                             "--files-from",    files.list_file(), "-0"};
  Configure(
      benchmark::RegisterBenchmark(
          "cli", [cli_argv, &files](benchmark::State& s) { Script(s, cli_argv, files, true); }),
      options);
#endif

  rows.push_back({"floor", "core:floor", "one statx + one utimensat per file, " + n + " files", "",
                  TargetKind::None, 0});
  rows.push_back({"batch", "core:batch", "core batch, date switch on, outlet composing no text",
                  "core:floor", TargetKind::RatioAtMost, 1.15});
  rows.push_back({"context", "core:batch_composing", "core batch, outlet composing every line",
                  "core:floor", TargetKind::None, 0});
  rows.push_back({"context", "python_loop", "python3 loop of os.stat + os.utime (whole process)",
                  "core:floor", TargetKind::None, 0});
  rows.push_back({"context", "touch_xargs",
                  "xargs + touch -m -d: one instant for all, keeps no time of day (less work)",
                  "core:floor", TargetKind::None, 0});
#ifdef TEMPALOR_CLI_PATH
  rows.push_back({"cli", "cli", "tempalor-cli --date, names from a NUL list (whole process)",
                  "python_loop", TargetKind::None, 0});
  rows.push_back({"", "cli", "the same", "touch_xargs", TargetKind::None, 0});
  rows.push_back({"", "cli", "the same", "core:floor", TargetKind::None, 0});
#endif
}

}  // namespace tempalor::bench
