// make bench: every comparison side by side in this one process, printed as one table.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#ifdef TEMPALOR_BENCH_WINDOW
#include <QApplication>
#endif

#include "file_set.h"
#include "options.h"
#include "table.h"

namespace {

using tempalor::bench::Options;

bool IntFlag(const char* arg, const char* name, int& out) {
  const std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  out = std::atoi(arg + n + 1);
  return true;
}

bool TextFlag(const char* arg, const char* name, std::string& out) {
  const std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  out = arg + n + 1;
  return true;
}

std::string Heading(const Options& options, const tempalor::bench::FileSet& files,
                    const tempalor::bench::FileSet* disk_files) {
  const char* tz = std::getenv("TZ");
  char when[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", std::localtime(&now));
  const std::string root = tempalor::bench::ScratchRoot();
  const std::string disk = disk_files == nullptr
                               ? std::string("no disk folder")
                               : "disk rows in " + options.disk_root + " (" +
                                     tempalor::bench::FileSystemKind(options.disk_root) + ")";
  char buffer[768];
  std::snprintf(buffer, sizeof buffer,
                "Tempalor benchmarks, %s: %zu files in %s (%s), %s; %d cores online, so --jobs %d "
                "with the target <= %.2f; TZ %s; median of %d repetitions each, run in random "
                "interleaved order",
                when, files.paths().size(), root.c_str(),
                tempalor::bench::FileSystemKind(root).c_str(), disk.c_str(), options.cores,
                options.jobs, options.jobs_bound, tz != nullptr ? tz : "unset (/etc/localtime)",
                options.repetitions);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TEMPALOR_BENCH_WINDOW
  if (argc > 1 && std::strcmp(argv[1], "--memory-child") == 0) {
    return tempalor::bench::RunMemoryChild(argc, argv);
  }
  if (argc > 1 && std::strcmp(argv[1], "--start-child") == 0) {
    return tempalor::bench::RunStartChild(argc, argv);
  }
#endif
  Options options;
  options.self = argv[0];
#ifdef TEMPALOR_CLI_PATH
  options.cli = TEMPALOR_CLI_PATH;
#endif
  // Our own flags first; the rest goes to Google Benchmark.
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      options.smoke = true;
    } else if (!IntFlag(argv[i], "--files", options.files) &&
               !IntFlag(argv[i], "--small-files", options.small_files) &&
               !IntFlag(argv[i], "--repetitions", options.repetitions) &&
               !IntFlag(argv[i], "--memory-names", options.memory_names) &&
               !TextFlag(argv[i], "--cli", options.cli) &&
               !TextFlag(argv[i], "--disk", options.disk_root)) {
      rest.push_back(argv[i]);
    }
  }
  options.cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  options.jobs = std::min(options.cores, 8);
  options.jobs_bound = options.cores >= 8 ? 0.30 : 1.5 / options.cores;
  if (options.smoke) {
    options.files = 20;
    options.small_files = 5;
    options.memory_names = 200;
    options.repetitions = 1;
  }
  if (options.files < 1 || options.small_files < 1 || options.repetitions < 1 ||
      options.memory_names < 1) {
    std::fprintf(stderr,
                 "--files, --small-files, --memory-names and --repetitions must be at least 1\n");
    return 2;
  }
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  rest.insert(rest.begin() + 1, interleave);
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 2;

  try {
    std::fprintf(stderr, "preparing %d files...\n", options.files);
    tempalor::bench::FileSet files(options.files, tempalor::bench::ScratchRoot());
    // The same files on a real disk, where the machine lets us write one.
    std::unique_ptr<tempalor::bench::FileSet> disk_files;
    if (!options.disk_root.empty() && access(options.disk_root.c_str(), W_OK) == 0) {
      disk_files = std::make_unique<tempalor::bench::FileSet>(options.files, options.disk_root);
    }
    std::vector<tempalor::bench::Row> rows;
    tempalor::bench::RegisterCoreBenchmarks(options, files, disk_files.get(), rows);
#ifdef TEMPALOR_BENCH_WINDOW
    // The window runs offscreen, whatever display the machine has.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    tempalor::bench::RegisterWindowBenchmarks(options, files, rows);
#endif

    std::fprintf(stderr, "running...\n");
    tempalor::bench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Print(rows, Heading(options, files, disk_files.get())) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tempalor_bench: %s\n", e.what());
    return 1;
  }
}
