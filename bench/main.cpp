// make bench: every comparison side by side in this one process, printed as one table.
#include <sched.h>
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

// Takes "--name=value" only and says whether arg was that flag, so main can chain the calls and
// stop at the first match; out is untouched otherwise. Text that is no number reads as 0, which
// main's range check refuses for the counts that must be at least 1.
bool IntFlag(const char* arg, const char* name, int& out) {
  const std::size_t n = std::strlen(name);
  // After n equal characters arg[n] is at worst the closing NUL. Asking for '=' there keeps a
  // longer flag with the same beginning from matching.
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  out = std::atoi(arg + n + 1);
  return true;
}

// Like IntFlag, but the value may be empty: "--disk=" leaves out the disk files, and "--cli="
// leaves no program to time.
bool TextFlag(const char* arg, const char* name, std::string& out) {
  const std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  out = arg + n + 1;
  return true;
}

// Read twice, before the files are prepared and again in Heading after the run, so the table shows
// whether the machine was busy at either end.
std::string LoadAverage() {
  std::FILE* in = std::fopen("/proc/loadavg", "r");
  if (in == nullptr) return "unknown";
  double one = 0, five = 0, fifteen = 0;
  const int got = std::fscanf(in, "%lf %lf %lf", &one, &five, &fifteen);
  std::fclose(in);
  if (got != 3) return "unknown";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f %.2f %.2f", one, five, fifteen);
  return buffer;
}

// The CPUs this process may run on, as "0-3,8", and how many; the program's default --jobs
// counts the same.
std::string Affinity(int& count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  // When the mask cannot be read, the online CPUs stand in for the count; max keeps it at 1 or
  // more, as sysconf returns -1 on failure.
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    count = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    return "unknown";
  }
  count = CPU_COUNT(&set);
  std::string text;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    // Stretches last to the end of a run of allowed CPUs. With 0, 1, 2, 3 and 8 allowed, cpu 0
    // reaches last 3 and gives "0-3", then 8 stands alone and gives ",8".
    int last = cpu;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
    if (!text.empty()) text += ',';
    text += std::to_string(cpu);
    if (last > cpu) text += "-" + std::to_string(last);
    // Goes on after the run just written; without it CPU 1 would start a range of its own.
    cpu = last;
  }
  return text;
}

// Has to be called after the benchmarks: it takes the end time and the closing load average
// itself, while the starting ones are handed in.
std::string Heading(const Options& options, const tempalor::bench::FileSet& files,
                    const tempalor::bench::FileSet* disk_files, const std::string& load_at_start,
                    std::time_t started, const std::string& probe) {
  const char* tz = std::getenv("TZ");
  char when[64], ended[16];
  const std::time_t now = std::time(nullptr);
  // localtime returns a shared buffer, so the start is formatted into its own text before the next
  // call overwrites it.
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", std::localtime(&started));
  std::strftime(ended, sizeof ended, "%H:%M", std::localtime(&now));
  const std::string root = tempalor::bench::ScratchRoot();
  const std::string disk = disk_files == nullptr
                               ? std::string("no disk folder")
                               : "disk rows in " + options.disk_root + " (" +
                                     tempalor::bench::FileSystemKind(options.disk_root) + ")";
  char buffer[1024];
  // snprintf cuts the text at the buffer's size, so a very long folder name shortens the heading
  // instead of overrunning it.
  std::snprintf(buffer, sizeof buffer,
                "Tempalor benchmarks, %s to %s: %zu files in %s (%s), %s; TZ %s; median of %d "
                "repetitions each, run in random interleaved order, whole processes %d pairs a "
                "repetition\n"
                "%d cores online; this process may run on CPUs %s (%d), so N = %d (the default "
                "--jobs: those CPUs, at most 8); %s\n"
                "load average (1, 5, 15 min): %s at the start, %s at the end",
                when, ended, files.paths().size(), root.c_str(),
                tempalor::bench::FileSystemKind(root).c_str(), disk.c_str(),
                tz != nullptr ? tz : "unset (/etc/localtime)", options.repetitions, options.pairs,
                options.cores, options.affinity.c_str(), options.affinity_cpus, options.jobs,
                probe.c_str(), load_at_start.c_str(), LoadAverage().c_str());
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef TEMPALOR_BENCH_WINDOW
  // The child modes come before all flag handling, so a child does its one job and returns without
  // preparing files or running benchmarks.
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
  options.floor = TEMPALOR_BENCH_FLOOR_PATH;
  // Our own flags first; the rest goes to Google Benchmark.
  std::vector<char*> rest = {argv[0]};
  // The chain stops at the first flag that matches, and an argument none of them takes is kept for
  // Google Benchmark.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      options.smoke = true;
    } else if (!IntFlag(argv[i], "--files", options.files) &&
               !IntFlag(argv[i], "--small-files", options.small_files) &&
               !IntFlag(argv[i], "--repetitions", options.repetitions) &&
               !IntFlag(argv[i], "--memory-names", options.memory_names) &&
               !IntFlag(argv[i], "--many-files", options.many_files) &&
               !IntFlag(argv[i], "--pairs", options.pairs) &&
               !TextFlag(argv[i], "--cli", options.cli) &&
               !TextFlag(argv[i], "--disk", options.disk_root)) {
      rest.push_back(argv[i]);
    }
  }
  options.cores = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  options.affinity = Affinity(options.affinity_cpus);
  // 16 allowed CPUs give 8 jobs, 3 give 3.
  options.jobs = std::clamp(options.affinity_cpus, 1, 8);
  // Applied after the flags are read, so --smoke wins wherever it stands: "--smoke --files=500"
  // still prepares 20 files.
  if (options.smoke) {
    options.files = 20;
    options.small_files = 5;
    options.memory_names = 200;
    options.many_files = 200;
    options.repetitions = 1;
    options.pairs = 1;
  }
  if (options.files < 1 || options.small_files < 1 || options.repetitions < 1 ||
      options.memory_names < 1 || options.pairs < 1 || options.many_files < 0) {
    std::fprintf(stderr,
                 "--files, --small-files, --memory-names, --repetitions and --pairs must be at "
                 "least 1, --many-files at least 0\n");
    return 2;
  }
  // Taken before the files are prepared, so that work does not show in the starting load.
  const std::string load_at_start = LoadAverage();
  const std::time_t started = std::time(nullptr);
  // A writable array, since Initialize takes char pointers that are not const. It goes in right
  // after the program name, ahead of the caller's own benchmark flags.
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  rest.insert(rest.begin() + 1, interleave);
  int rest_count = static_cast<int>(rest.size());
  // Initialize removes the flags it knows and lowers rest_count, so whatever is left is a mistake
  // and ends the run with 2.
  benchmark::Initialize(&rest_count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 2;

  try {
    std::fprintf(stderr, "preparing %d files...\n", options.files);
    // The registered benchmarks keep views of these sets' paths, so the sets must live until the
    // run below is over.
    tempalor::bench::FileSet files(options.files, tempalor::bench::ScratchRoot());
    // The same files on a real disk, where the machine lets us write one.
    std::unique_ptr<tempalor::bench::FileSet> disk_files;
    // Without a writable folder disk_files stays null, and the disk comparisons and their rows are
    // left out.
    if (!options.disk_root.empty() && access(options.disk_root.c_str(), W_OK) == 0) {
      disk_files = std::make_unique<tempalor::bench::FileSet>(options.files, options.disk_root);
    }
    // The command line's longest list: as many files again, in a folder of their own.
    std::unique_ptr<tempalor::bench::FileSet> many;
    if (options.many_files > 0) {
      std::fprintf(stderr, "preparing %d more files...\n", options.many_files);
      many = std::make_unique<tempalor::bench::FileSet>(options.many_files,
                                                        tempalor::bench::ScratchRoot());
    }
    // The same number of files again, in folders, for -R.
    std::fprintf(stderr, "preparing %d files in %d folders...\n", options.files,
                 options.tree_folders);
    // Asks for no more folders than files: a smoke run has 20 files and gets 20 folders, not 1000.
    tempalor::bench::FileSet tree(options.files, tempalor::bench::ScratchRoot(),
                                  std::min(options.tree_folders, options.files));
    // Runs before anything is timed, over the longest list there is, which gives the thread count
    // more time to be sampled.
    const std::string probe =
        tempalor::bench::ProbeCliThreads(options, many != nullptr ? *many : files);
    // Filled by the Register calls in the order they are made, and read by Print once the results
    // are in.
    std::vector<tempalor::bench::Row> rows;
    tempalor::bench::RegisterCoreBenchmarks(options, files, disk_files.get(), rows);
    tempalor::bench::RegisterProcessBenchmarks(options, files, disk_files.get(), many.get(), &tree,
                                               rows);
    tempalor::bench::RegisterMetadataBenchmarks(options, rows);
#ifdef TEMPALOR_BENCH_WINDOW
    // The window runs offscreen, whatever display the machine has.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to its argc and argv, so both must outlive it; a count of 1
    // hides our flags from Qt.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    tempalor::bench::RegisterWindowBenchmarks(options, files, rows);
#endif

    std::fprintf(stderr, "running...\n");
    tempalor::bench::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Print's result decides between exit status 0 and 1.
    return reporter.Print(rows,
                          Heading(options, files, disk_files.get(), load_at_start, started, probe))
               ? 0
               : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tempalor_bench: %s\n", e.what());
    return 1;
  }
}
