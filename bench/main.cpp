// make bench: every comparison side by side in this one process, printed as one table.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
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

std::string Heading(const Options& options, const tempalor::bench::FileSet& files) {
  const char* tz = std::getenv("TZ");
  char when[64];
  const std::time_t now = std::time(nullptr);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", std::localtime(&now));
  char buffer[512];
  std::snprintf(buffer, sizeof buffer,
                "Tempalor benchmarks, %s: %zu files in %s, %ld cores online, TZ %s; "
                "median of %d repetitions each, run in random interleaved order",
                when, files.paths().size(), tempalor::bench::ScratchRoot().c_str(),
                sysconf(_SC_NPROCESSORS_ONLN), tz != nullptr ? tz : "unset (/etc/localtime)",
                options.repetitions);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TEMPALOR_BENCH_WINDOW
  if (argc > 1 && std::strcmp(argv[1], "--memory-child") == 0) {
    return tempalor::bench::RunMemoryChild(argc, argv);
  }
#endif
  Options options;
  options.self = argv[0];
  // Our own flags first; the rest goes to Google Benchmark.
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      options.smoke = true;
    } else if (!IntFlag(argv[i], "--files", options.files) &&
               !IntFlag(argv[i], "--small-files", options.small_files) &&
               !IntFlag(argv[i], "--repetitions", options.repetitions)) {
      rest.push_back(argv[i]);
    }
  }
  if (options.smoke) {
    options.files = 20;
    options.small_files = 5;
    options.repetitions = 1;
  }
  if (options.files < 1 || options.small_files < 1 || options.repetitions < 1) {
    std::fprintf(stderr, "--files, --small-files and --repetitions must be at least 1\n");
    return 2;
  }
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  rest.insert(rest.begin() + 1, interleave);
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 2;

  try {
    std::fprintf(stderr, "preparing %d files...\n", options.files);
    tempalor::bench::FileSet files(options.files);
    std::vector<tempalor::bench::Row> rows;
    tempalor::bench::RegisterCoreBenchmarks(options, files, rows);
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
    return reporter.Print(rows, Heading(options, files)) ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tempalor_bench: %s\n", e.what());
    return 1;
  }
}
