// The command line taking each file's time from its metadata, against the same run with a typed
// date: options.files small JPEGs that each hold a DateTimeOriginal, the two taking turns in
// pairs; and the peak memory of the metadata run over all of them and over a tenth.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "file_set.h"
#include "options.h"
#include "process.h"
#include "run_date.h"

namespace tempalor::bench {
namespace {

// 2019-07-14 16:05:33 +00:00, as every file's EXIF holds it.
constexpr std::int64_t kTaken = 1563120333;

std::string Be(std::uint32_t v, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

// A JPEG as a camera starts one: an Exif block whose Exif IFD holds DateTimeOriginal and its
// offset, then the end of the image.
std::string TakenJpeg() {
  const std::string when("2019:07:14 16:05:33\0", 20);
  const std::string offset("+00:00\0", 7);
  std::string tiff = "MM" + Be(42, 2) + Be(8, 4);
  // IFD0: one entry, the Exif IFD's offset.
  tiff += Be(1, 2) + Be(0x8769, 2) + Be(4, 2) + Be(1, 4) + Be(26, 4) + Be(0, 4);
  // The Exif IFD at 26: two entries, their values after it.
  const std::uint32_t values = 26 + 2 + 2 * 12 + 4;
  tiff += Be(2, 2);
  tiff += Be(0x9003, 2) + Be(2, 2) + Be(20, 4) + Be(values, 4);
  tiff += Be(0x9011, 2) + Be(2, 2) + Be(7, 4) + Be(values + 20, 4);
  tiff += Be(0, 4) + when + offset;
  const std::string app1 = std::string("Exif\0\0", 6) + tiff;
  return std::string("\xFF\xD8\xFF\xE1", 4) + Be(static_cast<std::uint32_t>(app1.size() + 2), 2) +
         app1 + std::string("\xFF\xDA", 2) + Be(8, 2) + std::string(6, '\0') +
         std::string("\xFF\xD9", 2);
}

// The photos, and lists of all of them and of a tenth, NUL-separated.
class Photos {
 public:
  explicit Photos(int count) {
    std::string pattern = ScratchRoot() + "/tempalor-bench-photos-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    const std::string jpeg = TakenJpeg();
    std::string all, tenth;
    for (int i = 0; i < count; ++i) {
      std::string path = folder_ + "/IMG_" + std::to_string(100000 + i) + ".jpg";
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || write(fd, jpeg.data(), jpeg.size()) != static_cast<ssize_t>(jpeg.size())) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("cannot write " + path);
      }
      close(fd);
      all += path + '\0';
      if (i < count / 10) tenth += path + '\0';
      paths_.push_back(std::move(path));
    }
    list_ = Write("list", all);
    tenth_list_ = Write("tenth", tenth);
  }
  ~Photos() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  Photos(const Photos&) = delete;
  Photos& operator=(const Photos&) = delete;

  const std::string& folder() const { return folder_; }
  const std::string& list() const { return list_; }
  const std::string& tenth_list() const { return tenth_list_; }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = folder_ + "/" + name + ".nul";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
      if (out != nullptr) std::fclose(out);
      throw std::runtime_error("cannot write " + path);
    }
    std::fclose(out);
    return path;
  }

  std::string folder_;
  std::string list_, tenth_list_;
  std::vector<std::string> paths_;
};

// Every file shows its capture time: a run that left any with the other run's date failed.
bool AllTaken(benchmark::State& state, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec != kTaken) {
      state.SkipWithError(("--from-metadata left " + path + " without its capture time").c_str());
      return false;
    }
  }
  return true;
}

std::optional<double> Timed(benchmark::State& state, const std::vector<std::string>& argv,
                            const ProcessIo& io) {
  const auto start = std::chrono::steady_clock::now();
  const auto result = RunProcess(argv, io);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!result || result->exit_code != 0) {
    const std::string said = FirstLine(io.errors);
    state.SkipWithError(("tempalor-cli " + argv[argv.size() - 1] + " exited with " +
                         std::to_string(result ? result->exit_code : -1) + ": " + said)
                            .c_str());
    return std::nullopt;
  }
  return seconds;
}

// The child's own peak resident memory, read from its status while it runs: a spawned child's
// rusage counts the memory of the parent it was spawned from. Zero when it failed.
long WatchedPeakKib(const std::vector<std::string>& words, const std::string& input) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return 0;
  const std::string status_path = "/proc/" + std::to_string(pid) + "/status";
  long peak = 0;
  int status = 0;
  for (;;) {
    if (std::FILE* f = std::fopen(status_path.c_str(), "r")) {
      char line[256];
      long kib = 0;
      while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) peak = std::max(peak, kib);
      }
      std::fclose(f);
    }
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return 0;
    const struct timespec pause = {0, 500000};
    nanosleep(&pause, nullptr);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : 0;
}

}  // namespace

void RegisterMetadataBenchmarks(const Options& options, std::vector<Row>& rows) {
  if (options.cli.empty()) return;
  std::fprintf(stderr, "preparing %d photos...\n", options.files);
  // Made once, kept for the whole run of the benchmarks.
  static std::unique_ptr<Photos> photos;
  photos = std::make_unique<Photos>(options.files);
  const std::string cli = options.cli;
  const int pairs = options.pairs;
  const auto turns = std::make_shared<int>(0);

  // --from-metadata and --date in turns, each pair giving one ratio.
  benchmark::RegisterBenchmark(
      "cli_metadata",
      [cli, pairs, turns](benchmark::State& state) {
        ProcessIo io;
        io.input = photos->list();
        io.errors = photos->folder() + "/stderr-metadata";
        const std::vector<std::string> metadata = {cli, "--files-from", "-", "-0",
                                                   "--from-metadata"};
        for (auto _ : state) {
          double total = 0;
          for (int pair = 0; pair < pairs; ++pair) {
            const bool metadata_first = (*turns)++ % 2 == 0;
            double seconds[2] = {};
            for (int turn = 0; turn < 2; ++turn) {
              const bool is_metadata = (turn == 0) == metadata_first;
              if (is_metadata) {
                const auto s = Timed(state, metadata, io);
                if (!s || !AllTaken(state, photos->paths())) return;
                seconds[0] = *s;
              } else {
                const RunDate date = NextRunDate();
                const auto s =
                    Timed(state, {cli, "--files-from", "-", "-0", "--date", date.Dotted()}, io);
                if (!s || !CheckWritten(state, photos->paths(), date, "--date")) return;
                seconds[1] = *s;
              }
            }
            const std::string k = "#" + std::to_string(pair);
            state.counters["metadata" + k] = seconds[0];
            state.counters["date" + k] = seconds[1];
            state.counters[std::string(kRatioCounter) + k] = seconds[0] / seconds[1];
            total += seconds[0] + seconds[1];
          }
          state.SetIterationTime(total);
        }
      })
      ->Iterations(1)
      ->Repetitions(options.repetitions)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);

  // Peak memory over all the photos and over a tenth: flat in the number of files.
  for (const bool all : {true, false}) {
    benchmark::RegisterBenchmark(
        all ? "cli_metadata_memory_all" : "cli_metadata_memory_tenth",
        [cli, all](benchmark::State& state) {
          for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            const long peak = WatchedPeakKib({cli, "--files-from", "-", "-0", "--from-metadata"},
                                             all ? photos->list() : photos->tenth_list());
            if (peak == 0) {
              state.SkipWithError("tempalor-cli --from-metadata failed or could not be watched");
              return;
            }
            state.counters[kMBCounter] = static_cast<double>(peak) * 1024 / 1e6;
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
          }
        })
        ->Iterations(1)
        ->Repetitions(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }

  const std::string n = std::to_string(options.files);
  rows.push_back({"cli metadata", "cli_metadata:metadata",
                  "tempalor-cli --from-metadata, default --jobs, " + n +
                      " JPEGs from a NUL list; median of pairs' ratios",
                  "cli_metadata:date", TargetKind::RatioAtMost, 2.0, "cli_metadata:ratio"});
  rows.push_back({"", "cli_metadata:date",
                  "tempalor-cli --date, default --jobs, the same list, in turns", "",
                  TargetKind::None, 0});
  rows.push_back({"cli metadata memory", "cli_metadata_memory_all:MB",
                  "peak memory of tempalor-cli --from-metadata over " + n + " JPEGs",
                  "cli_metadata_memory_tenth:MB", TargetKind::MoreAtMost, 10.0});
  rows.push_back({"", "cli_metadata_memory_tenth:MB", "the same over a tenth of them", "",
                  TargetKind::None, 0});
}

}  // namespace tempalor::bench
