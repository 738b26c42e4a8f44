// Whole processes against whole processes: the command line, the floor run as a program of its
// own, and the scripts a user could write instead, taking turns over the same list and files.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_set.h"
#include "options.h"
#include "process.h"
#include "run_date.h"

namespace tempalor::bench {
namespace {

using MakeArgv = std::function<std::vector<std::string>(const RunDate&)>;

// One side of a comparison. Each run it gets a date of its own, and every file it is given must
// show that date afterwards, floors included.
struct Contender {
  // Must be the same word the table's rows use: role "run" in benchmark "cli_serial" is read as
  // "cli_serial:run".
  std::string role;     // its counter, and its name in messages
  std::string program;  // empty: the machine lacks it, and the comparison is skipped
  // Builds the words anew for each run, as the date is among them.
  MakeArgv argv;
  std::string input;                     // the list, as its standard input
  // A view, not a copy: the FileSet that owns the names must outlive the benchmarks.
  std::span<const std::string> written;  // the files the list names
  // RunProcess truncates it at each start, so the lines of earlier runs do not pile up.
  std::string output_file;               // its standard output, else /dev/null
};

// Its error output goes to a file: the command line does one file at a time when that is a
// terminal, and the first line says why a run failed.
std::optional<double> RunOnce(benchmark::State& state, const Contender& c,
                              const std::string& errors) {
  // A date of its own for this run is what lets CheckWritten tell its work from what the run
  // before left on the same files.
  const RunDate date = NextRunDate();
  const std::vector<std::string> argv = c.argv(date);
  ProcessIo io;
  io.input = c.input;
  io.errors = errors;
  io.output_file = c.output_file;
  // The clock covers starting the program, its work and the wait for its exit. Building the
  // arguments comes before it and checking the files after it, so neither counts.
  const auto start = std::chrono::steady_clock::now();
  const auto result = RunProcess(argv, io);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The error file is read at once, because the next run of this comparison truncates it.
  if (!result || result->exit_code != 0) {
    const std::string said = FirstLine(errors);
    state.SkipWithError((c.role + " (" + c.program + ") " +
                         (result ? "exited with " + std::to_string(result->exit_code)
                                 : std::string("did not start")) +
                         (said.empty() ? std::string() : ": " + said))
                            .c_str());
    return std::nullopt;
  }
  // A quick exit with status 0 is not enough: a program that left files unwritten gives no time at
  // all.
  if (!CheckWritten(state, c.written, date, c.role + " (" + c.program + ")")) return std::nullopt;
  return seconds;
}

// A and B take turns, AB then BA and so on, pairs times a repetition; each pair gives one ratio
// A / B, so that a busy moment of the machine falls on both sides of a pair or is outvoted.
void Pairs(benchmark::State& state, const Contender& a, const Contender& b, int pairs, int& turns,
           const std::string& errors) {
  // Both sides are looked at before either runs, so a missing program skips the comparison without
  // touching the files.
  for (const Contender* c : {&a, &b}) {
    if (c->program.empty()) {
      SkipBenchmark(state, c->role + ": program not found");
      return;
    }
  }
  for (auto _ : state) {
    double total = 0;
    for (int pair = 0; pair < pairs; ++pair) {
      // The count carries on across repetitions. With one pair in each, the first repetition still
      // starts with A and the second with B.
      const bool a_first = turns++ % 2 == 0;
      double seconds[2] = {};
      for (int turn = 0; turn < 2; ++turn) {
        // When a_first is false, turn 0 compares true with false and runs B, and turn 1 compares
        // false with false and runs A.
        const bool is_a = (turn == 0) == a_first;
        const auto s = RunOnce(state, is_a ? a : b, errors);
        // RunOnce has already marked the state as failed, so the half-finished pair is dropped
        // without a ratio.
        if (!s) return;
        // Slot 0 belongs to A whichever side ran first, so the ratio below is A / B in both
        // orders.
        seconds[is_a ? 0 : 1] = *s;
      }
      // The pair's number keeps the counters apart: with two pairs, role "run" gives "run#0" and
      // "run#1" instead of the second overwriting the first.
      const std::string k = "#" + std::to_string(pair);
      state.counters[a.role + k] = seconds[0];
      state.counters[b.role + k] = seconds[1];
      state.counters[kRatioCounter + k] = seconds[0] / seconds[1];
      total += seconds[0] + seconds[1];
    }
    // Manual time, the sum of the runs themselves; the checks between them stay out of it.
    state.SetIterationTime(total);
  }
}

// Registers one comparison under name. The contenders are copied into the closure, because it runs
// long after the Lineup that made them is gone; only the file names inside them are still views.
void RegisterPair(const std::string& name, const Options& options, Contender a, Contender b,
                  const std::string& errors_folder) {
  // Shared, because the closure's own captures are const and the count must last from one
  // repetition to the next.
  const auto turns = std::make_shared<int>(0);
  // One error file for each comparison, used by both sides in turn, which works because their runs
  // do not overlap.
  const std::string errors = errors_folder + "/stderr-" + name;
  const int pairs = options.pairs;
  benchmark::RegisterBenchmark(
      name.c_str(),
      [a, b, pairs, turns, errors](benchmark::State& s) { Pairs(s, a, b, pairs, *turns, errors); })
      ->Iterations(1)
      ->Repetitions(options.repetitions)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// Puts the given date on each file and keeps its local time of day and access time. The [:-1]
// drops the empty piece after the last NUL: "a\0b\0" splits into a, b and an empty name. The final
// -1 lets mktime work out daylight saving for the new date, and int(new) writes whole seconds.
constexpr const char* kPythonLoop = R"(import os, sys, time
year, month, day = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
for p in sys.stdin.buffer.read().split(b'\0')[:-1]:
    st = os.stat(p)
    t = time.localtime(st.st_mtime)
    new = time.mktime((year, month, day, t.tm_hour, t.tm_min, t.tm_sec, 0, 0, -1))
    os.utime(p, ns=(st.st_atime_ns, int(new) * 1000000000))
)";

// The path is returned even when the script could not be opened for writing; Python then fails on
// it and RunOnce reports the run.
std::string WriteScript(const FileSet& files) {
  const std::string path = files.folder() + "/loop.py";
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out != nullptr) {
    std::fputs(kPythonLoop, out);
    std::fclose(out);
  }
  return path;
}

// The contenders, each over a list and the files it names.
struct Lineup {
  // A reference, good only while the Lineup is being used to register. The methods below copy what
  // their closures need and do not capture this.
  const Options& options;
  std::string list;
  std::span<const std::string> files;

  // The command line as a script calls it, the names on its standard input.
  Contender Cli(const std::string& role, std::optional<int> jobs) const {
    const std::string cli = options.cli;
    return {role,
            cli,
            [cli, jobs](const RunDate& d) {
              std::vector<std::string> argv = {cli,  "--files-from", "-",
                                               "-0", "--date",       d.Dotted()};
              // Without a number the flag is left out altogether, so the program picks its own
              // default instead of being told one.
              if (jobs) argv.insert(argv.end(), {"--jobs", std::to_string(*jobs)});
              return argv;
            },
            list,
            files,
            {}};
  }
  // Passes the three words the floor program expects: the kind, the threads and one time in
  // seconds. Every file gets local noon of the run's date, so the same date check fits it. The
  // kind is kept as a bare pointer, which holds for the string literals passed here.
  Contender Floor(const std::string& role, const char* kind, int threads) const {
    const std::string floor = options.floor;
    return {role,
            floor,
            [floor, kind, threads](const RunDate& d) {
              return std::vector<std::string>{floor, kind, std::to_string(threads),
                                              std::to_string(d.LocalNoon())};
            },
            list,
            files,
            {}};
  }
  // One instant for every file: touch opens, writes the time through the descriptor, closes.
  Contender Touch(const std::string& role, int processes) const {
    // The program looked for is xargs, so its absence skips the comparison; a missing touch shows
    // up only as a failed run.
    const std::string xargs = FindProgram("xargs");
    return {role,
            xargs,
            [xargs, processes](const RunDate& d) {
              std::vector<std::string> argv = {xargs, "-0"};
              // A single process gets no -n, so xargs puts as many names on each touch as the
              // command line holds. With more, batches of 2000 give the processes something to
              // share: 100000 names make 50 of them.
              if (processes > 1) {
                argv.insert(argv.end(), {"-P", std::to_string(processes), "-n", "2000"});
              }
              // These words come last because xargs appends the names after them; "@" marks
              // seconds since the epoch.
              argv.insert(argv.end(), {"touch", "-m", "-d", "@" + std::to_string(d.LocalNoon())});
              return argv;
            },
            list,
            files,
            {}};
  }
  Contender Python(const std::string& role, const std::string& script) const {
    std::string python = "/usr/bin/python3";
    // Empty when neither place has it, and Pairs then skips the comparison.
    if (access(python.c_str(), X_OK) != 0) python = FindProgram("python3");
    return {role,
            python,
            [python, script](const RunDate& d) {
              return std::vector<std::string>{python, script, std::to_string(d.year),
                                              std::to_string(d.month), std::to_string(d.day)};
            },
            list,
            files,
            {}};
  }
};

}  // namespace

// Returns a sentence in every case, failures included, because it goes straight into the heading.
// The run writes a date to the files, but nothing checks or times it.
std::string ProbeCliThreads(const Options& options, const FileSet& files) {
  if (options.cli.empty()) return "no tempalor-cli";
  const RunDate date = NextRunDate();
  ProcessIo io;
  io.input = files.list_file();
  io.errors = files.folder() + "/stderr-probe";
  // Makes RunProcess poll instead of block. The count is the highest of its samples, so a thread
  // that came and went between two looks is not in it.
  io.count_threads = true;
  const auto result =
      RunProcess({options.cli, "--files-from", "-", "-0", "--date", date.Dotted()}, io);
  if (!result) return "tempalor-cli did not start";
  return "tempalor-cli with its default --jobs: at most " + std::to_string(result->threads_seen) +
         " threads seen over " + std::to_string(files.paths().size()) + " names (exit " +
         std::to_string(result->exit_code) + ")";
}

// Registers the comparisons first and then adds the rows that show them. The two halves meet only
// through text, benchmark name, colon, role, so a name or role changed in one must be changed in
// the other. A comparison left out for want of files must lose its rows under the same condition.
void RegisterProcessBenchmarks(const Options& options, const FileSet& files,
                               const FileSet* disk_files, const FileSet* many, const FileSet* tree,
                               std::vector<Row>& rows) {
  const std::string n = std::to_string(files.paths().size());
  const std::string jobs = std::to_string(options.jobs);
  // All comparisons put their error files here, those over the disk, many and tree sets too.
  const std::string folder = files.folder();
  const Lineup tmpfs{options, files.list_file(), files.paths()};

  // One job against one thread, so the ratio shows what the program adds to the bare calls.
  RegisterPair("cli_serial", options, tmpfs.Cli("run", 1), tmpfs.Floor("floor", "handle", 1),
               folder);
  // The program chooses its own number of jobs here, while the floor has to be told one:
  // options.jobs, which main works out by the same rule.
  RegisterPair("cli_jobs", options, tmpfs.Cli("run", std::nullopt),
               tmpfs.Floor("floor", "handle", options.jobs), folder);
  RegisterPair("floors", options, tmpfs.Floor("plain", "plain", options.jobs),
               tmpfs.Floor("handle", "handle", options.jobs), folder);
  RegisterPair("floor_groups", options, tmpfs.Floor("groups", "groups", options.jobs),
               tmpfs.Floor("handle", "handle", options.jobs), folder);
  // Its lines composed and written to a file, as a script that keeps them has them.
  Contender to_file = tmpfs.Cli("run", std::nullopt);
  // Only this side writes a file; the floor's output still goes to /dev/null.
  to_file.output_file = folder + "/cli-output";
  RegisterPair("cli_jobs_lines", options, to_file, tmpfs.Floor("floor", "handle", options.jobs),
               folder);
  RegisterPair("xargs_jobs", options, tmpfs.Cli("run", std::nullopt),
               tmpfs.Touch("xargs", options.jobs), folder);
  RegisterPair("xargs", options, tmpfs.Cli("run", 1), tmpfs.Touch("xargs", 1), folder);
  RegisterPair("python", options, tmpfs.Cli("run", 1), tmpfs.Python("python", WriteScript(files)),
               folder);
  if (disk_files != nullptr) {
    const Lineup disk{options, disk_files->list_file(), disk_files->paths()};
    // The list and the files come from the disk set, while the error file stays in the first set's
    // folder.
    RegisterPair("xargs_jobs_disk", options, disk.Cli("run", std::nullopt),
                 disk.Touch("xargs", options.jobs), folder);
    RegisterPair("cli_jobs_disk", options, disk.Cli("run", std::nullopt),
                 disk.Floor("floor", "handle", options.jobs), folder);
  }
  // The same folder of many files, all of it and a tenth of it.
  const std::size_t tenth = many != nullptr ? many->paths().size() / 10 : 0;
  // Whole division makes the tenth 0 for fewer than ten files, and a comparison with an empty list
  // is left out.
  if (many != nullptr && tenth > 0) {
    const Lineup all{options, many->list_file(), many->paths()};
    // The list and the view must cover the same names, or the check would ask for a date on files
    // this side was not given. Of 200 names both take the first 20.
    const Lineup some{options, many->ListOfFirst(tenth),
                      std::span<const std::string>(many->paths()).first(tenth)};
    // Both sides write the first tenth of the files. That does not upset the checks, as each run
    // is checked before the next one starts.
    RegisterPair("cli_many", options, all.Cli("all", std::nullopt), some.Cli("tenth", std::nullopt),
                 folder);
  }

  // -R's walk against the same names handed over as find -print0 gives them, with the same
  // --jobs.
  if (tree != nullptr) {
    const Lineup listed{options, tree->list_file(), tree->paths()};
    const std::string cli = options.cli;
    const std::string top = tree->files_folder();
    // The outer lambda may capture by reference because it is called only in this block. The inner
    // one runs later and so copies the program, the folder and the jobs.
    const auto walk = [&](std::optional<int> jobs) {
      return Contender{"walk",
                       cli,
                       [cli, top, jobs](const RunDate& d) {
                         // The names come from the walk and not from standard input, so the
                         // contender's input is empty. Its written files are still the whole tree,
                         // which fails a walk that missed one.
                         std::vector<std::string> argv = {cli, "-R", "--date", d.Dotted(), top};
                         if (jobs) argv.insert(argv.end(), {"--jobs", std::to_string(*jobs)});
                         return argv;
                       },
                       std::string(),
                       tree->paths(),
                       {}};
    };
    RegisterPair("cli_tree_jobs", options, walk(std::nullopt), listed.Cli("list", std::nullopt),
                 folder);
    RegisterPair("cli_tree", options, walk(1), listed.Cli("list", 1), folder);
  }

  const std::string pairs = "; median of pairs' ratios";
  if (tree != nullptr) {
    // Rows come in twos: the first names its own counter, the other side's and the ratio; the
    // second, with an empty first field, describes that other side. A limit of 1.20 lets the walk
    // take 0.60 s where the list takes 0.50 s.
    rows.push_back({"cli -R", "cli_tree_jobs:walk",
                    "tempalor-cli -R --date, walking " + std::to_string(tree->paths().size()) +
                        " files in " +
                        std::to_string(std::min(options.tree_folders, options.files)) +
                        " folders with the default --jobs" + pairs,
                    "cli_tree_jobs:list", TargetKind::RatioAtMost, 1.20, "cli_tree_jobs:ratio"});
    rows.push_back({"", "cli_tree_jobs:list",
                    "tempalor-cli --files-from - -0 --date, the same names as a NUL list, as "
                    "find -print0 gives them, the default --jobs, in turns",
                    "", TargetKind::None, 0});
    // Rows marked "context" carry TargetKind::None: they are shown for comparison and set no
    // limit.
    rows.push_back({"context", "cli_tree:walk", "the same walk with --jobs 1" + pairs,
                    "cli_tree:list", TargetKind::None, 0, "cli_tree:ratio"});
    rows.push_back({"", "cli_tree:list", "the same list with --jobs 1", "", TargetKind::None, 0});
  }
  // At a limit of 1.10, a floor of 0.50 s allows the program 0.55 s.
  rows.push_back({"cli --jobs 1", "cli_serial:run",
                  "tempalor-cli --jobs 1 --date, " + n + " names from a NUL list on stdin" + pairs,
                  "cli_serial:floor", TargetKind::RatioAtMost, 1.10, "cli_serial:ratio"});
  rows.push_back({"", "cli_serial:floor",
                  "one-handle floor, 1 thread, as a whole process reading the same list, in turns",
                  "", TargetKind::None, 0});
  rows.push_back({"cli default", "cli_jobs:run",
                  "tempalor-cli with its default --jobs, the same list" + pairs, "cli_jobs:floor",
                  TargetKind::RatioAtMost, 1.10, "cli_jobs:ratio"});
  rows.push_back({"", "cli_jobs:floor",
                  "one-handle floor on " + jobs +
                      " threads, each its own descriptor table, whole process, in turns",
                  "", TargetKind::None, 0});
  rows.push_back({"context", "floors:plain",
                  "two-call floor on " + jobs +
                      " threads (statx + utimensat by path), whole "
                      "process, in turns with:",
                  "floors:handle", TargetKind::None, 0, "floors:ratio"});
  rows.push_back(
      {"", "floors:handle", "one-handle floor on " + jobs + " threads", "", TargetKind::None, 0});
  rows.push_back({"context", "floor_groups:groups",
                  "one-handle floor on " + jobs +
                      " threads, each reading 256 names, then writing them; in turns with:",
                  "floor_groups:handle", TargetKind::None, 0, "floor_groups:ratio"});
  rows.push_back({"", "floor_groups:handle", "one-handle floor on " + jobs + " threads", "",
                  TargetKind::None, 0});
  rows.push_back({"context", "cli_jobs_lines:run",
                  "tempalor-cli, default --jobs, its lines to a file" + pairs,
                  "cli_jobs_lines:floor", TargetKind::None, 0, "cli_jobs_lines:ratio"});
  rows.push_back({"", "cli_jobs_lines:floor", "one-handle floor on " + jobs + " threads, in turns",
                  "", TargetKind::None, 0});
  // The limit is below 1, so matching xargs is not enough: against its 0.60 s the program may take
  // 0.57 s.
  rows.push_back({"peers", "xargs_jobs:run", "tempalor-cli, default --jobs" + pairs,
                  "xargs_jobs:xargs", TargetKind::RatioAtMost, 0.95, "xargs_jobs:ratio"});
  rows.push_back({"", "xargs_jobs:xargs",
                  "xargs -0 -P " + jobs + " -n 2000 touch -m -d @T, the same list, in turns", "",
                  TargetKind::None, 0});
  if (disk_files != nullptr) {
    // Cuts the last part off the set's folder to name the place it was made in: "/var/tmp/abc"
    // gives "/var/tmp".
    const std::string where = disk_files->folder().substr(0, disk_files->folder().rfind('/'));
    const std::string on = FileSystemKind(where) + " in " + where;
    rows.push_back({"peers disk", "xargs_jobs_disk:run",
                    "tempalor-cli, default --jobs, on " + on + pairs, "xargs_jobs_disk:xargs",
                    TargetKind::RatioAtMost, 0.95, "xargs_jobs_disk:ratio"});
    rows.push_back({"", "xargs_jobs_disk:xargs",
                    "xargs -0 -P " + jobs + " -n 2000 touch -m -d @T there, in turns", "",
                    TargetKind::None, 0});
    rows.push_back({"context", "cli_jobs_disk:run", "tempalor-cli, default --jobs, there" + pairs,
                    "cli_jobs_disk:floor", TargetKind::None, 0, "cli_jobs_disk:ratio"});
    rows.push_back({"", "cli_jobs_disk:floor",
                    "one-handle floor on " + jobs + " threads there, whole process, in turns", "",
                    TargetKind::None, 0});
  }
  rows.push_back({"context", "xargs:run", "tempalor-cli --jobs 1" + pairs, "xargs:xargs",
                  TargetKind::None, 0, "xargs:ratio"});
  rows.push_back({"", "xargs:xargs",
                  "xargs -0 touch -m -d @T (touch: open, futimens, close), in turns", "",
                  TargetKind::None, 0});
  rows.push_back({"context", "python:run", "tempalor-cli --jobs 1" + pairs, "python:python",
                  TargetKind::None, 0, "python:ratio"});
  rows.push_back({"", "python:python",
                  "python3 loop of os.stat, localtime, mktime, os.utime, same list, in turns", "",
                  TargetKind::None, 0});
  // The same condition as at the registration, so these rows appear only when cli_many exists. Ten
  // times the names should take about ten times as long, and 11.0 leaves a tenth more for each
  // name: 5.5 s against 0.5 s just meets it.
  if (many != nullptr && tenth > 0) {
    rows.push_back({"cli many", "cli_many:all",
                    "tempalor-cli, default --jobs, " + std::to_string(many->paths().size()) +
                        " names in one folder" + pairs,
                    "cli_many:tenth", TargetKind::RatioAtMost, 11.0, "cli_many:ratio"});
    rows.push_back(
        {"", "cli_many:tenth",
         "the same, the first " + std::to_string(tenth) + " names of that list, in turns", "",
         TargetKind::None, 0});
  }
}

}  // namespace tempalor::bench
