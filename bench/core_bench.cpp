// The core batch against the system calls it cannot avoid, and against scripting the same job.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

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

template <class Outlet>
void Batch(benchmark::State& state, const FileSet& files) {
  const BatchRequest request{true, false, kNewDate, ""};
  for (auto _ : state) {
    Outlet outlet;
    const BatchOutcome outcome = ApplyTimestamps(request, files.paths(), RealFileSystem(), outlet);
    if (outcome != BatchOutcome::Completed || outlet.shown != files.paths().size() ||
        !outlet.errors.empty()) {
      state.SkipWithError("the batch did not write every file");
      return;
    }
  }
  CheckNewDate(state, files);
}

// What no implementation can avoid: one status read and one time write per file.
void Floor(benchmark::State& state, const FileSet& files) {
  for (auto _ : state) {
    std::size_t failed = 0;
    for (const std::string& path : files.paths()) {
      struct statx sx {};
      if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                &sx) != 0) {
        ++failed;
        continue;
      }
      const struct timespec times[2] = {{0, UTIME_OMIT}, {sx.stx_mtime.tv_sec, 0}};
      if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) ++failed;
    }
    if (failed != 0) {
      state.SkipWithError("the floor loop failed on some files");
      return;
    }
  }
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
  Configure(
      benchmark::RegisterBenchmark("floor", [&files](benchmark::State& s) { Floor(s, files); }),
      options);
  Configure(benchmark::RegisterBenchmark(
                "batch", [&files](benchmark::State& s) { Batch<QuietOutlet>(s, files); }),
            options);
  Configure(
      benchmark::RegisterBenchmark(
          "batch_composing", [&files](benchmark::State& s) { Batch<ComposingOutlet>(s, files); }),
      options);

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

  rows.push_back({"floor", "floor", "one statx + one utimensat per file, " + n + " files", "",
                  TargetKind::None, 0});
  rows.push_back({"batch", "batch", "core batch, date switch on, outlet composing no text", "floor",
                  TargetKind::RatioAtMost, 1.15});
  rows.push_back({"context", "batch_composing", "core batch, outlet composing every line", "floor",
                  TargetKind::None, 0});
  rows.push_back({"context", "python_loop", "python3 loop of os.stat + os.utime (whole process)",
                  "floor", TargetKind::None, 0});
  rows.push_back({"context", "touch_xargs",
                  "xargs + touch -m -d: one instant for all, keeps no time of day (less work)",
                  "floor", TargetKind::None, 0});
#ifdef TEMPALOR_CLI_PATH
  rows.push_back({"cli", "cli", "tempalor-cli --date, names from a NUL list (whole process)",
                  "python_loop", TargetKind::None, 0});
  rows.push_back({"", "cli", "the same", "touch_xargs", TargetKind::None, 0});
  rows.push_back({"", "cli", "the same", "floor", TargetKind::None, 0});
#endif
}

}  // namespace tempalor::bench
